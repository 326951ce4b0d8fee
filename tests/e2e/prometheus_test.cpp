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
      // Both values stay: the later line is told apart by its own text.
      {"one address read two ways",
       memory + "set M 20 FF E7\n",
       "* MW20: Temp;C;Int\r\n* MW20: Temp;C;Signed\r\n",
       {"kelvarn_value{profile=\"Plant1.Prf\",address=\"MW20\",channel=\"MW20: Temp\","
        "unit=\"C\"} 65511",
        "kelvarn_value{profile=\"Plant1.Prf\",address=\"MW20\",channel=\"MW20: Temp\","
        "entry=\"MW20: Temp;C;Signed\",unit=\"C\"} -25"}},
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

// Bytes that look like UTF-8 but are none (an encoded surrogate, a code point above U+10FFFF,
// overlong forms) are profile text in the machine's code page like any other invalid bytes: taken
// as Latin-1, so that Prometheus still reads the whole exposition. In the profile's name (the
// profile label), a channel name and the controller's address.
TEST_F(PrometheusTest, BytesThatAreNoUtf8AreTakenAsLatin1) {
  if (!HavePromtool()) GTEST_SKIP() << "promtool (package prometheus) is not installed";
  struct TBytes {
    const char* What;
    std::string Raw;
    std::string AsLatin1;
  } const forms[] = {
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"overlong of two bytes", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"overlong of three bytes", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
      {"overlong of four bytes", "\xF0\x80\x80\xAF", "\xC3\xB0\xC2\x80\xC2\x80\xC2\xAF"},
  };
  enum class TWhere { ProfileName, ChannelName, ControllerAddress };
  for (const TWhere where : {TWhere::ProfileName, TWhere::ChannelName, TWhere::ControllerAddress}) {
    // Wine turns a file name's bytes into its own code page's characters on the way to the
    // program: the name the sensor gets is no longer the bytes written.
    if (where == TWhere::ProfileName && Sensor().Windows()) continue;
    for (const TBytes& form : forms) {
      SCOPED_TRACE(std::string(form.What) + " in the " +
                   (where == TWhere::ProfileName   ? "profile name"
                    : where == TWhere::ChannelName ? "channel name"
                                                   : "controller address"));
      const std::string name = where == TWhere::ChannelName ? "T" + form.Raw : "T";
      Plant("set M 10 01 2C\n", "* MW10: " + name + ";rpm\r\n", "Prometheus");
      std::string profile = "Plant1.Prf";
      if (where == TWhere::ProfileName) {
        profile = "P" + form.Raw + ".Prf";
        dir.Write(profile, ReadFileBytes(dir.Path() + "/Plant1.Prf"));
      } else if (where == TWhere::ControllerAddress) {
        dir.Write("Plant1.Prf", Header(sim->Address() + form.Raw) + "* MW10: T;rpm\r\n");
      }
      const TRunResult result = Run({profile, "Scan=All"}, 60, TMode::Packed);
      EXPECT_EQ(PromtoolVerdict(result.Stdout), "") << result.Stdout;
      const std::string shown =
          where == TWhere::ProfileName   ? "kelvarn_up{profile=\"P" + form.AsLatin1 + ".Prf\"} 1\n"
          : where == TWhere::ChannelName ? "channel=\"MW10: T" + form.AsLatin1 + "\"} 1\n"
                                         : "kelvarn_up{profile=\"Plant1.Prf\"} 0\n";
      EXPECT_NE(result.Stdout.find(shown), std::string::npos) << shown << "\n" << result.Stdout;
    }
  }
}

}  // namespace
}  // namespace kelvarn::e2e
