// The health entries end to end: the built sensor reads the simulated controller's system status
// lists beside its memory, in every dialect, packed and with one read per entry alike.
#include "e2e/plant_fixture.h"
#include "support/plugin_verdict.h"
#include "support/promtool_verdict.h"

namespace kelvarn::e2e {
namespace {

constexpr char kHealthMemory[] = "set M 10 01 2C\n";
constexpr char kHealthEntriesProfile[] =
    "* MW10: Speed;rpm;Int\r\n"
    "* CPU.State: Controller state\r\n"
    "* CPU.Fault: Fault LEDs\r\n"
    "* CPU.Connections: In use\r\n"
    "* CPU.Protection: Protection\r\n"
    "* CPU.Switch: Mode switch\r\n"
    "* CPU.Program: Program expect=11112222\r\n"
    "* CPU.Identity: Identity\r\n";

class HealthTest : public TPlantTest {
 protected:
  // Runs packed and with one read per entry: both must write the same document.
  TRunResult RunBoth() {
    const TRunResult single =
        Sensor().Run(dir.Path(), {"Plant1.Prf", "Scan=All"}, 60, {{"KELVARN_SINGLE_READS", "1"}});
    const TRunResult packed = Sensor().Run(dir.Path(), {"Plant1.Prf", "Scan=All"}, 60);
    EXPECT_FALSE(packed.TimedOut);
    EXPECT_EQ(packed.Stdout, single.Stdout) << "packed and single reads differ";
    return packed;
  }
};

// A line dialect shows each code as a number; the values of the memory still come.
TEST_F(HealthTest, StateAndTheOtherCodesInTheLineDialect) {
  struct {
    std::string Config;
    std::vector<std::string> Expected;
  } const cases[] = {
      {"checksums 1 2 0x1111 0x2222\nconnections 3 16\n",
       {"ConText.MW10__Speed 300, ", "ConText.CPU.State__Controller_state 0, ",
        "ConText.CPU.Fault__Fault_LEDs 0, ", "ConText.CPU.Connections__In_use 3, ",
        "ConText.CPU.Protection__Protection 1, ", "ConText.CPU.Switch__Mode_switch 1, ",
        "ConText.CPU.Program__Program 0, "}},
      {"state stop\nled SF on\nmode_switch stop\nprotection 3\nchecksums 1 2 0x1111 0x2223\n"
       "connections 3 16\n",
       {"ConText.MW10__Speed 300, ", "ConText.CPU.State__Controller_state 3, ",
        "ConText.CPU.Fault__Fault_LEDs 1, ", "ConText.CPU.Connections__In_use 3, ",
        "ConText.CPU.Protection__Protection 3, ", "ConText.CPU.Switch__Mode_switch 3, ",
        "ConText.CPU.Program__Program 1, "}},
  };
  for (const auto& c : cases) {
    Plant(std::string(kHealthMemory) + c.Config, kHealthEntriesProfile, "ConText");
    const TRunResult result = RunBoth();
    size_t at = 0;
    for (const std::string& line : c.Expected) {
      // In entry order: the memory first, the health entries after it as written.
      const size_t found = ("\n" + result.Stdout).find("\n" + line, at);
      ASSERT_NE(found, std::string::npos) << line << "\n" << result.Stdout;
      at = found;
    }
  }
}

// A list the controller does not give, or gives malformed, or in pieces: the entries that need
// it get a read error of their own (or their value), the others their values, and the scan ends.
TEST_F(HealthTest, RefusedMalformedAndPiecedLists) {
  Plant(std::string(kHealthMemory) + "refuse_list 0x0074\nmalformed_list 0x0132\n",
        kHealthEntriesProfile, "ConText");
  const TRunResult result = RunBoth();
  EXPECT_NE(result.Stdout.find("ConText.CPU.State__Controller_state 0, "), std::string::npos)
      << result.Stdout;
  // The library's texts say which: a list the controller does not give, or a malformed one.
  EXPECT_NE(result.Stdout.find("System status list 0x0074 not read - CPU : Status list not "
                               "available - this controller does not give the list"),
            std::string::npos)
      << result.Stdout;
  EXPECT_NE(result.Stdout.find("System status list 0x0132 not read - CPU : Malformed status list"),
            std::string::npos)
      << result.Stdout;
  EXPECT_EQ(result.Stdout.find("ConText.CPU.Switch__Mode_switch 1"), std::string::npos)
      << result.Stdout;

  Plant(std::string(kHealthMemory) + "state hold\nlist_piece_size 7\n", kHealthEntriesProfile,
        "ConText");
  const TRunResult pieces = RunBoth();
  EXPECT_NE(pieces.Stdout.find("ConText.CPU.State__Controller_state 2, "), std::string::npos)
      << pieces.Stdout;
}

// A profile that reads only the health entries (the keyword " Cpu,") sends the lists alone.
TEST_F(HealthTest, CpuKeywordReadsTheHealthEntriesAlone) {
  Plant(std::string(kHealthMemory) + "state startup\n", kHealthEntriesProfile, "ConText");
  const TRunResult result = Sensor().Run(dir.Path(), {"Plant1.Prf", "Scan=All", "Cpu,", "x"}, 60);
  EXPECT_EQ(result.Stdout.find("MW10"), std::string::npos) << result.Stdout;
  EXPECT_NE(result.Stdout.find("ConText.CPU.State__Controller_state 1, "), std::string::npos)
      << result.Stdout;
}

// Nagios: a controller in STOP is CRITICAL while its values are still read and shown, one in
// HOLD a WARNING, one in RUN OK; the state's text and the identity stand in the long text.
TEST_F(HealthTest, NagiosJudgesTheState) {
  struct {
    std::string Config;
    std::string Status;
    int ExitCode;
    std::string LongText;
  } const cases[] = {
      {"state stop\n", "S7 CRITICAL - ", 2,
       "CRITICAL: CPU.State: Controller state = 3 State (crit=~:2)\n"
       "CPU.State: Controller state = \"stop: STOP (internal); last transition from RUN: "},
      {"state hold\n", "S7 WARNING - ", 1,
       "WARNING: CPU.State: Controller state = 2 State (warn=~:0)\n"
       "CPU.State: Controller state = \"hold: HOLD"},
      {"", "S7 OK - ", 0, "CPU.State: Controller state = \"run: RUN; last transition"},
      {"led BUS1F flash\n", "S7 CRITICAL - ", 2,
       "CRITICAL: CPU.Fault: Fault LEDs = 1 State (crit=~:0)\n"
       "CPU.Fault: Fault LEDs = \"lit: BUS1F flashing\""},
  };
  for (const auto& c : cases) {
    Plant(std::string(kHealthMemory) + "checksums 1 2 0x1111 0x2222\n" + c.Config,
          kHealthEntriesProfile, "Nagios");
    const TRunResult result = RunBoth();
    EXPECT_EQ(result.Stdout.rfind(c.Status, 0), 0u) << result.Stdout;
    EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Stdout;
    EXPECT_NE(result.Stdout.find("\n" + c.LongText), std::string::npos) << result.Stdout;
    EXPECT_NE(result.Stdout.find("'MW10: Speed'=300;;;; 'CPU.State: Controller state'="),
              std::string::npos)
        << result.Stdout;
    EXPECT_NE(result.Stdout.find("\nCPU.Identity: Identity = \""), std::string::npos)
        << result.Stdout;
    EXPECT_EQ(PluginVerdict(result.Stdout, result.ExitCode), "") << result.Stdout;
  }
}

// Prometheus: the state as a state-set, the identity as an info metric, the numbers as values.
TEST_F(HealthTest, PrometheusStateSetAndIdentity) {
  Plant(std::string(kHealthMemory) + "state stop\nserial S C-X4U421302009\n", kHealthEntriesProfile,
        "Prometheus");
  const TRunResult result = Sensor().Run(dir.Path(), {"Plant1.Prf", "Scan=All"}, 60);
  const std::string& text = result.Stdout;
  EXPECT_NE(text.find("kelvarn_cpu_state{profile=\"Plant1.Prf\",state=\"stop\"} 1\n"),
            std::string::npos)
      << text;
  for (const char* other : {"run", "startup", "hold", "defect", "unknown"}) {
    EXPECT_NE(text.find("kelvarn_cpu_state{profile=\"Plant1.Prf\",state=\"" + std::string(other) +
                        "\"} 0\n"),
              std::string::npos)
        << other << "\n"
        << text;
  }
  EXPECT_NE(text.find(",serial=\"S C-X4U421302009\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("kelvarn_value{profile=\"Plant1.Prf\",address=\"MW10\""), std::string::npos)
      << text;
  if (HavePromtool()) EXPECT_EQ(PromtoolVerdict(text), "") << text;
}

// XML: a coded channel names the lookup of the Windows kit that turns its code into a state,
// so that a controller in STOP is an error in the monitor; the value is the code.
TEST_F(HealthTest, XmlNamesTheLookup) {
  Plant(std::string(kHealthMemory) + "state stop\n", kHealthEntriesProfile, "Xml");
  const TRunResult result = RunBoth();
  EXPECT_NE(result.Stdout.find("<Result><Channel>CPU.State: Controller state</Channel>\r\n"
                               "<Unit>Custom</Unit>\r\n<CustomUnit>State</CustomUnit>\r\n"
                               "<ValueLookup>kelvarn.cpu.state</ValueLookup>\r\n"
                               "<Value>3</Value></Result>"),
            std::string::npos)
      << result.Stdout;
  EXPECT_NE(result.Stdout.find("<ValueLookup>kelvarn.cpu.program</ValueLookup>"),
            std::string::npos);
  EXPECT_EQ(result.Stdout.find("<Channel>CPU.Connections: In use</Channel>\r\n<Unit>Custom</Unit>"
                               "\r\n<CustomUnit>#</CustomUnit>\r\n<ValueLookup>"),
            std::string::npos);
}

}  // namespace
}  // namespace kelvarn::e2e
