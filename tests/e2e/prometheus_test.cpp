// The Prometheus dialect end to end: the built sensor against the simulated controller, each
// outcome's exposition read by Prometheus' own linter, in both read modes.
#include "e2e/plant_fixture.h"
#include "support/promtool_verdict.h"

namespace kelvarn::e2e {
namespace {

class PrometheusTest : public TPlantTest {};

TEST_F(PrometheusTest, EveryOutcomeIsAnExpositionPrometheusReads) {
  if (!HavePromtool()) GTEST_SKIP() << "promtool (package prometheus) is not installed";
  const std::string memory = "set M 10 01 2C\nset M 2 12 3A\nset DB 10 4 7F 80 00 00\n";
  struct TCase {
    const char* Outcome;
    std::string Config;
    std::string Entries;
    std::vector<std::string> Expected;  // lines the exposition holds
  } const cases[] = {
      {"clean, with thresholds",
       memory,
       "* MW10: Speed;rpm;Int warn=~:200 crit=~:400\r\n* DB10.DBD4: Heat;C;Real\r\n"
       "* MW2: Parts;pcs;Bcd\r\n* MX10.0: Flag\r\n",
       {"kelvarn_up{profile=\"Plant1.Prf\"} 1",
        "kelvarn_value{profile=\"Plant1.Prf\",address=\"MW10\",channel=\"MW10: Speed\","
        "unit=\"rpm\"} 300",
        "kelvarn_value{profile=\"Plant1.Prf\",address=\"DB10.DBD4\",channel=\"DB10.DBD4: Heat\","
        "unit=\"C\"} +Inf",
        "kelvarn_value{profile=\"Plant1.Prf\",address=\"MW2\",channel=\"MW2: Parts\",unit=\"pcs\"} "
        "NaN",
        "kelvarn_threshold_state{profile=\"Plant1.Prf\",address=\"MW10\",channel=\"MW10: "
        "Speed\"} 1"}},
      {"read errors",
       memory + "item_rc M 20 0x05\n",
       "* MW10: Speed;rpm\r\n* MW20: Gone;\"x\"\r\n",
       {"kelvarn_up{profile=\"Plant1.Prf\"} 1",
        "kelvarn_read_ok{profile=\"Plant1.Prf\",address=\"MW20\",channel=\"MW20: Gone\"} 0",
        "kelvarn_read_error_info{profile=\"Plant1.Prf\",address=\"MW20\",channel=\"MW20: Gone\","
        "error=\"MW-Read: SPS CPU : Address out of range - check start and size, and switch off "
        "optimized block access\"} 1"}},
      {"connection refused",
       memory + "refuse_connections 2\n",
       "* MW10: Speed\r\n",
       {"kelvarn_up{profile=\"Plant1.Prf\"} 0"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Outcome);
    Plant(c.Config, c.Entries, "Prometheus");
    // One run: the scan's duration differs from run to run.
    const TRunResult result = Run({"Plant1.Prf", "Scan=All"}, 60, TMode::Packed);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(PromtoolVerdict(result.Stdout), "") << result.Stdout;
    for (const std::string& line : c.Expected) {
      EXPECT_NE(result.Stdout.find(line + "\n"), std::string::npos) << line << "\n"
                                                                    << result.Stdout;
    }
  }
  // A setup error: the profile is missing.
  Plant(memory, "* MW10: Speed\r\n", "Prometheus");
  const TRunResult missing = Run({"Absent.Prf", "Scan=All"}, 60, TMode::Packed);
  EXPECT_EQ(missing.ExitCode, 0);
  EXPECT_EQ(PromtoolVerdict(missing.Stdout), "") << missing.Stdout;
  EXPECT_NE(missing.Stdout.find("kelvarn_up{profile=\"Absent.Prf\"} 0\n"), std::string::npos)
      << missing.Stdout;
  EXPECT_NE(missing.Stdout.find("kelvarn_error_info{profile=\"Absent.Prf\",error=\"Error 1006: "),
            std::string::npos)
      << missing.Stdout;
}

}  // namespace
}  // namespace kelvarn::e2e
