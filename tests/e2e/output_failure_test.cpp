// A document that cannot reach the monitor: the run must end with a non-zero exit code and a line
// on standard error, and nothing it writes may land in another file.
#include "e2e/plant_fixture.h"

namespace kelvarn::e2e {
namespace {

class OutputFailureTest : public TPlantTest {
 protected:
  // A traced run of a scan that writes a whole document.
  TRunResult RunTraced(TStdout out) {
    Plant("set M 10 01 2C\n", "* MW10: Speed;rpm;Int\r\n");
    dir.Write("Profiler.Prf", ReadFileBytes(dir.Path() + "/Plant1.Prf"));
    TRunResult result = Sensor().Run(dir.Path(), {"Profiler.Prf", "Scan=All"}, 30, {}, out);
    EXPECT_FALSE(result.TimedOut);
    return result;
  }
};

TEST_F(OutputFailureTest, StandardOutputClosedAtStart) {
  TRunResult result = RunTraced(TStdout::Closed);
  // Exit code 1 from main, not a signal.
  EXPECT_EQ(result.ExitCode, 1) << result.Stderr;
  EXPECT_NE(result.Stderr.find("Kelvarn: cannot write to standard output"), std::string::npos)
      << result.Stderr;
  // The trace file holds the trace and nothing of the document.
  const std::string trace = ReadFileBytes(dir.Path() + "/Profiler.Trc");
  EXPECT_EQ(trace.find("<Prtg>"), std::string::npos) << trace;
  TLines lines = TraceLines();
  ASSERT_GE(lines.size(), 2u) << trace;
  EXPECT_EQ(lines[0], "SNS Kelvarn Ver 3.2 / 18.01.22");
  EXPECT_EQ(lines.back(), "SPS Ending Connection...");
}

TEST_F(OutputFailureTest, ReaderOfStandardOutputGoesAway) {
  for (const char* dialect : {"Xml", "ConText"}) {
    Plant("set M 10 01 2C\n", "* MW10: Speed;rpm;Int\r\n", dialect);
    TRunResult result = Sensor().Run(dir.Path(), {"Plant1.Prf", "Profiler.Prf", "Scan=All"}, 30, {},
                                     TStdout::ReaderGone);
    EXPECT_FALSE(result.TimedOut);
    // Exit code 1 from main: neither 0 nor a death by signal.
    EXPECT_EQ(result.ExitCode, 1) << dialect << ": " << result.Stderr;
    EXPECT_NE(result.Stderr.find("Kelvarn: cannot write to standard output"), std::string::npos)
        << dialect << ": " << result.Stderr;
  }
}

}  // namespace
}  // namespace kelvarn::e2e
