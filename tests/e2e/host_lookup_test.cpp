// A profile that names its controller by a host name the name service never answers: the run
// still ends within the connect deadlines, with the lookup named in the document.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/plant_fixture.h"
#include "support/isolated_resolver.h"

namespace kelvarn::e2e {
namespace {

TEST(HostLookupTest, SilentNameServerEndsInAnErrorWithinTheDeadlines) {
  kelvarn::testing::TIsolatedRun run = kelvarn::testing::RunWithSilentResolver(
      [] {
        TTempDir dir;
        dir.Write("Kelvarn.Dialect", "ConText\r\n");
        dir.Write("Plant1.Prf", Header(kelvarn::testing::kUnresolvableName) + "* MB0: x\r\n");
        TRunResult result = Sensor().Run(dir.Path(), {"Plant1.Prf", "Profiler.Prf"}, 60);
        return std::to_string(result.ExitCode) + " " + std::to_string(result.Seconds) + "\n" +
               result.Stdout;
      },
      std::chrono::seconds(60));
  if (!run.SkipReason.empty()) GTEST_SKIP() << run.SkipReason;
  ASSERT_TRUE(run.Ended);
  EXPECT_GT(run.Queries, 0) << "the sensor never asked the silent name server";
  std::istringstream head(run.Report.substr(0, run.Report.find('\n')));
  int exit_code = -1;
  double seconds = -1;
  ASSERT_TRUE(head >> exit_code >> seconds) << run.Report;
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(run.Report.substr(run.Report.find('\n') + 1),
            "# Error: Unit Connection: SPS TCP : Host name lookup timed out - check the name "
            "service of this computer, or give the controller's IP address\r\n\r\n");
  // Two connect attempts of 3 s and the 2 s pause between them; the resolver alone would take
  // minutes.
  EXPECT_LT(seconds, 15.0);
}

}  // namespace
}  // namespace kelvarn::e2e
