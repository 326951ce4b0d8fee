// The sensor asked about itself by a person: help and version as text on standard output, exit
// code 0, no document and no trace file; any other first argument still starts a scan.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/plant_fixture.h"

namespace kelvarn::e2e {
namespace {

class ProgramInfoTest : public TPlantTest {
 protected:
  void SetUp() override { Plant("set M 10 01 2C\n", "* MW10: Speed;rpm;Int\r\n", "ConText"); }
  std::string LineEnd() const { return Sensor().Windows() ? "\r\n" : "\n"; }
  // The version line of a traced scan's first trace line, without its time stamp and tag.
  std::string TracedVersion() {
    RunIn(TMode::Packed, {"Plant1.Prf", "Profiler.Prf", "Scan=All"});
    const TLines trace = TraceLines();
    std::filesystem::remove(TracePath());
    if (trace.empty() || !trace[0].starts_with("SNS ")) return "<no version in the trace>";
    return trace[0].substr(4);
  }
};

TEST_F(ProgramInfoTest, HelpAndVersionAreTextWithoutDocumentOrTrace) {
  const std::string version = TracedVersion();
  EXPECT_TRUE(version.starts_with("Kelvarn Ver ")) << version;
  TLines asks = {"--help", "-h", "--version", "-V"};
  if (Sensor().Windows()) asks.push_back("/?");
  for (const std::string& ask : asks) {
    // Profiler.Prf after it would trace a scan; here it must not.
    const TRunResult result = Sensor().Run(dir.Path(), {ask, "Profiler.Prf", "Scan=All"});
    EXPECT_EQ(result.ExitCode, 0) << ask;
    EXPECT_EQ(result.Stderr, "") << ask;
    EXPECT_FALSE(std::filesystem::exists(TracePath())) << ask;
    if (ask == "--version" || ask == "-V") {
      EXPECT_EQ(result.Stdout, version + LineEnd()) << ask;
    } else {
      EXPECT_TRUE(result.Stdout.starts_with(version + LineEnd() + "usage: kelvarn <profile>"))
          << ask << ":\n"
          << result.Stdout;
      for (const char* keyword : {"Scan=All", "\" Merkers,\"", "Profiler.Prf", "--version"}) {
        EXPECT_NE(result.Stdout.find(keyword), std::string::npos) << ask << ": " << keyword;
      }
      EXPECT_EQ(result.Stdout.find("# Error"), std::string::npos) << ask;
    }
  }
}

TEST_F(ProgramInfoTest, ServeIsTheExporterOnLinuxAndRefusedOnWindows) {
  // A listen address of no valid form: the Linux program refuses it before it serves anything.
  const TRunResult result = Sensor().Run(dir.Path(), {"--serve", "no:such:address"});
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Stdout, "");
  const char* said = Sensor().Windows() ? "--serve is not available on Windows"
                                        : "the listen address is not [ADDRESS:]PORT";
  EXPECT_NE(result.Stderr.find(said), std::string::npos) << result.Stderr;
}

TEST_F(ProgramInfoTest, OtherArgumentsStillScan) {
  // Asked anywhere but first, or spelt otherwise, the words are keywords or a profile name.
  for (const char* ask : {"--help", "--version"}) {
    const std::string document = RunIn(TMode::Packed, {"Plant1.Prf", ask, "Scan=All"}).Stdout;
    EXPECT_TRUE(document.starts_with("ConText.MW10__Speed 300, <MW10: Speed (rpm)>\r\n"))
        << document;
  }
  TLines not_asking = {"--HELP", "-v", "help"};
  if (!Sensor().Windows()) not_asking.push_back("/?");
  for (const std::string& word : not_asking) {
    EXPECT_EQ(RunIn(TMode::Packed, {word}).Stdout, "Error 1006: Profile " +
                                                       Sensor().SensorPath(dir.Path()) +
                                                       Sensor().Sep() + word + " missing...\r\n")
        << word;
  }
}

}  // namespace
}  // namespace kelvarn::e2e
