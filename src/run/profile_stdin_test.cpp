// A profile handed over on standard input (KELVARN_PROFILE_STDIN=1, the exporter's scans) reads as
// the same profile read from its file: the same document and the same trace, byte for byte, and
// the file's path is never looked at.
#include <gtest/gtest.h>

#include "run/sensor.h"
#include "support/fake_cli.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

constexpr const char* kProfile =
    "IP-Addr....: 10.0.0.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Boiler house\r\n"
    "* MW10: Speed;rpm;Int warn=~:200\r\n* MB12: Level\n* EX0.1: Burner on\r\n"
    "* MW20: Gone\r\nno entry\r\n* MD4: Heat;C;Real";

struct TRun {
  std::string Stdout;
  std::string Trace;
  std::vector<std::string> Calls;
};

// One traced run of Plant1.Prf in `dialect`; `setup` puts the profile where the run finds it.
TRun RunTraced(const char* dialect, const std::function<void(testing::TFakePlatform&)>& setup) {
  testing::ResetFakeCli();
  testing::FakeCli().Areas["M"] = std::vector<uint8_t>(32, 0x11);
  testing::FakeCli().Areas["E"] = {0x02};
  testing::FakeCli().ReadResults["M:20"] = 0x00500000;
  testing::TFakePlatform os;
  os.Cwd = "/s";
  os.Files["/s/Kelvarn.Dialect"] = dialect;
  os.Args = {"Plant1.Prf", "Profiler.Prf", "Scan=All"};
  setup(os);
  EXPECT_TRUE(RunSensor(os));
  return {os.Stdout, os.Files["/s/Profiler.Trc"], testing::FakeCli().Calls};
}

TEST(ProfileStdinTest, TheSameDocumentAndTraceAsFromTheFileWithoutLookingAtThePath) {
  for (const char* dialect : {"Xml", "ConText", "Statistic", "Nagios", "Prometheus"}) {
    SCOPED_TRACE(dialect);
    const TRun from_file = RunTraced(dialect, [](testing::TFakePlatform& os) {
      os.Files["/s/Plant1.Prf"] = kProfile;
      os.Stdin = "IP-Addr....: 10.9.9.9\r\n";  // not read without the variable
    });
    const TRun from_stdin = RunTraced(dialect, [](testing::TFakePlatform& os) {
      // Nothing at the path: a run that looked there would report the profile missing.
      os.Env[kProfileStdinVariable] = "1";
      os.Stdin = kProfile;
    });
    EXPECT_NE(from_file.Stdout.find("Speed"), std::string::npos) << from_file.Stdout;
    EXPECT_NE(from_file.Trace.find("10.0.0.5"), std::string::npos) << from_file.Trace;
    EXPECT_EQ(from_stdin.Stdout, from_file.Stdout);
    EXPECT_EQ(from_stdin.Trace, from_file.Trace);
    EXPECT_EQ(from_stdin.Calls, from_file.Calls);
  }
}

TEST(ProfileStdinTest, StandardInputThatCannotBeReadIsTheUnreadableProfilesError) {
  const TRun from_stdin = RunTraced("ConText", [](testing::TFakePlatform& os) {
    os.Env[kProfileStdinVariable] = "1";
    os.Files["/s/Plant1.Prf"] = kProfile;  // there, but not read
  });
  const TRun unreadable_file = RunTraced("ConText", [](testing::TFakePlatform& os) {
    os.Files["/s/Plant1.Prf"] = kProfile;
    os.Unreadable.insert("/s/Plant1.Prf");
  });
  EXPECT_NE(from_stdin.Stdout.find("Error 1006: Profile /s/Plant1.Prf cannot be read..."),
            std::string::npos)
      << from_stdin.Stdout;
  EXPECT_EQ(from_stdin.Stdout, unreadable_file.Stdout);
  // Only "1" turns it on.
  const TRun other_value = RunTraced("ConText", [](testing::TFakePlatform& os) {
    os.Env[kProfileStdinVariable] = "yes";
    os.Files["/s/Plant1.Prf"] = kProfile;
  });
  EXPECT_NE(other_value.Stdout.find("Speed"), std::string::npos) << other_value.Stdout;
}

}  // namespace
}  // namespace kelvarn
