#include "run/sensor.h"

#include <gtest/gtest.h>

#include "support/fake_cli.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

using testing::FakeCli;

// A whole run whose reads throw, as memory running out does: the dialect says what its monitor
// must see, and the exit code tells the monitor that the run did not end in order.
TEST(RunSensorTest, AnExceptionEndsTheRunAsItsDialectSays) {
  struct TCase {
    const char* Dialect;
    std::string Stdout;
    int ExitCode;
  } const cases[] = {
      // A plugin's last word is UNKNOWN with a status line.
      {"Nagios", "S7 UNKNOWN - The run ended abnormally: std::bad_alloc\n", 3},
      // The PRTG dialects keep the document as far as it came.
      {"ConText", "", 1},
      {"Xml", "\r\n<Prtg>\r\n", 1},
  };
  for (const TCase& c : cases) {
    testing::ResetFakeCli();
    FakeCli().ReadThrows = true;
    testing::TFakePlatform os;
    os.Cwd = "/s";
    os.Files["/s/Kelvarn.Dialect"] = c.Dialect;
    os.Files["/s/Plant1.Prf"] =
        "IP-Addr....: 10.0.0.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n* MW10: Speed\r\n";
    os.Args = {"Plant1.Prf", "Scan=All"};
    const TResult<int, TAbnormalEnd> end = RunSensor(os);
    ASSERT_FALSE(end) << c.Dialect << ": an orderly end";
    EXPECT_EQ(end.Kind().ExitCode, c.ExitCode) << c.Dialect;
    EXPECT_EQ(end.Text(), "std::bad_alloc") << c.Dialect;
    EXPECT_EQ(os.Stdout, c.Stdout) << c.Dialect;
  }
}

// A check that reads nothing is UNKNOWN in the Nagios dialect, with the reason; the PRTG dialects
// keep their document.
TEST(RunSensorTest, NothingToReadIsUnknownInTheNagiosDialect) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Why;
  } const cases[] = {
      {{"Plant1.Prf"}, "the parameter line has no Scan= keyword (Scan=All reads every entry)"},
      {{"Plant1.Prf", "Scan=Tmep"}, "no entry line of the profile holds the Scan= word 'Tmep'"},
      {{"Plant1.Prf", " DBase,", "Scan=All"},
       "the area keyword 'DBase,' leaves no entry of Scan=All"},
  };
  for (const TCase& c : cases) {
    for (const char* dialect : {"Nagios", "ConText"}) {
      testing::ResetFakeCli();
      testing::TFakePlatform os;
      os.Cwd = "/s";
      os.Files["/s/Kelvarn.Dialect"] = dialect;
      os.Files["/s/Plant1.Prf"] =
          "IP-Addr....: 10.0.0.5\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
          "Description: Boiler house\r\n* MW10: Temp\r\n";
      os.Args = c.Args;
      const TResult<int, TAbnormalEnd> end = RunSensor(os);
      ASSERT_TRUE(end) << end.Text();
      const int exit_code = *end;
      if (std::string(dialect) == "Nagios") {
        EXPECT_EQ(exit_code, 3) << c.Why;
        EXPECT_EQ(os.Stdout, "S7 UNKNOWN - Boiler house: 0 values read, UNKNOWN: nothing read: " +
                                 c.Why + "\nUNKNOWN: nothing read: " + c.Why + "\n");
      } else {
        EXPECT_EQ(exit_code, 0);
        EXPECT_TRUE(os.Stdout.starts_with("# (SPS) Boiler house: Values of")) << os.Stdout;
      }
    }
  }
}

}  // namespace
}  // namespace kelvarn
