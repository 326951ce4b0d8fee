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
    try {
      RunSensor(os);
      ADD_FAILURE() << c.Dialect << ": no exception";
    } catch (const TAbnormalEnd& end) {
      EXPECT_EQ(end.ExitCode(), c.ExitCode) << c.Dialect;
      EXPECT_STREQ(end.what(), "std::bad_alloc") << c.Dialect;
    }
    EXPECT_EQ(os.Stdout, c.Stdout) << c.Dialect;
  }
}

}  // namespace
}  // namespace kelvarn
