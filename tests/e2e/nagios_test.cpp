// The Nagios dialect end to end: the built sensor against the simulated controller, its status
// line, performance data, long text and exit code, each document also read by the monitoring
// community's own parser.
#include "e2e/plant_fixture.h"
#include "support/plugin_verdict.h"

namespace kelvarn::e2e {
namespace {

const char* kNagiosMemory =
    "set E 0 03\n"
    "set E 4 12 34\n"
    "set M 10 01 2C\n"
    "set M 20 FF FF FF FE\n"
    "set DB 10 4 41 AA 66 66\n";

class NagiosTest : public TPlantTest {
 protected:
  // Runs once with one read per entry and once packed: both must write the same document and
  // end with the same exit code, which the community's parser must find in the document.
  TRunResult RunNagios(const TLines& args, const TSensorRunner::TEnvironment& extra = {},
                       const std::string& cwd = "") {
    TSensorRunner::TEnvironment single = extra;
    single.emplace_back("KELVARN_SINGLE_READS", "1");
    const std::string where = cwd.empty() ? dir.Path() : cwd;
    const TRunResult one = Sensor().Run(where, args, 60, single);
    const TRunResult packed = Sensor().Run(where, args, 60, extra);
    EXPECT_FALSE(packed.TimedOut);
    EXPECT_EQ(packed.Stdout, one.Stdout) << "packed and single reads differ";
    EXPECT_EQ(packed.ExitCode, one.ExitCode);
    EXPECT_EQ(PluginVerdict(packed.Stdout, packed.ExitCode), "") << packed.Stdout;
    return packed;
  }
};

TEST_F(NagiosTest, ThresholdsStateAndValuesInFull) {
  Plant(kNagiosMemory,
        "* DB10.DBD4: Level;m;Real warn=20 crit=~:30\r\n* MW10: Speed;rpm;Int crit=100:400\r\n"
        "* EW4: Counter;c;Bcd\r\n* EX0.1: Burner on\r\n* MD20: Delta;;DInt warn=@-5:-1\r\n",
        "Nagios");
  const TRunResult result = RunNagios({"Plant1.Prf", "Scan=All"});
  EXPECT_EQ(result.Stdout,
            "S7 WARNING - Boiler house: 5 values read, WARNING: MD20: Delta = -2 (warn=@-5:-1) | "
            "'E0.1: Burner on'=1;;;; 'EW4: Counter'=1234c;;;; "
            "'MW10: Speed'=300;;100:400;; 'MD20: Delta'=-2;@-5:-1;;; "
            "'DB10.DBD4: Level'=21.3;20;~:30;;\n"
            "WARNING: MD20: Delta = -2 (warn=@-5:-1)\n"
            "WARNING: DB10.DBD4: Level = 21.299 m (warn=20)\n");
  EXPECT_EQ(result.ExitCode, 1);

  // Nothing fires: OK, exit 0.
  dir.Write("Plant1.Prf", Header(sim->Address()) + "* MW10: Speed;rpm;Int crit=100:400\r\n");
  const TRunResult ok = RunNagios({"Plant1.Prf", "Scan=All"});
  EXPECT_EQ(ok.Stdout, "S7 OK - Boiler house: 1 value read | 'MW10: Speed'=300;;100:400;;\n");
  EXPECT_EQ(ok.ExitCode, 0);
}

TEST_F(NagiosTest, ReadErrorAmongGoodValuesIsCritical) {
  Plant(std::string(kNagiosMemory) + "set M 14 0F 0F\nitem_rc M 12 0x05\n",
        "* MW10: A;rpm;Int warn=5\r\n* MW12: B\r\n* MW14: C\r\n", "nagios");
  const TRunResult result = RunNagios({"Plant1.Prf", "Profiler.Prf", "Scan=All"});
  const std::string error =
      "MW12: B - MW-Read: SPS CPU : Address out of range - check start and size, and switch "
      "off optimized block access";
  EXPECT_EQ(result.Stdout, "S7 CRITICAL - " + error + " | 'MW10: A'=300;5;;; 'MW14: C'=3855;;;;\n" +
                               error + "\nWARNING: MW10: A = 300 rpm (warn=5)\n");
  EXPECT_EQ(result.ExitCode, 2);
  // The trace is written as in the other dialects.
  EXPECT_EQ(TraceLines()[12],
            "SPS MW-Read --> SPS CPU : Address out of range - check start and size, and switch off "
            "optimized block access");
}

TEST_F(NagiosTest, FailedConnectionIsCritical) {
  Plant("slot 3\ntsap_reject dr\n", "* MB0: x\r\n", "NAGIOS");
  const TRunResult result = RunNagios({"Plant1.Prf", "Scan=All"});
  const std::string error =
      "Unit Connection: SPS ISO : Connection refused - check rack, slot (or the TSAPs) and the "
      "connection type";
  EXPECT_EQ(result.Stdout, "S7 CRITICAL - " + error + "\n" + error + "\n");
  EXPECT_EQ(result.ExitCode, 2);
}

TEST_F(NagiosTest, SetupErrorIsUnknown) {
  dir.Write("Kelvarn.Dialect", "Nagios\r\n");
  TRunResult result = RunNagios({"Plant1.Prf", "Scan=All"});
  EXPECT_EQ(result.Stdout, "S7 UNKNOWN - Error 1006: Profile " + Sensor().SensorPath(dir.Path()) +
                               Sensor().Sep() + "Plant1.Prf missing...\n");
  EXPECT_EQ(result.ExitCode, 3);

  dir.Write("Plant1.Prf", "IP-Addr....: 127.0.0.1\r\n* MB0: x\r\n");
  result = RunNagios({"Plant1.Prf", "Scan=All"});
  EXPECT_EQ(result.Stdout, "S7 UNKNOWN - Error 1007: Profile Parameters invalid...\n");
  EXPECT_EQ(result.ExitCode, 3);
}

// A check command names the sensor directory in its environment and starts the sensor from
// anywhere, without the path file.
TEST_F(NagiosTest, SensorDirectoryFromTheEnvironment) {
  Plant(kNagiosMemory, "* MW10: Speed;rpm;Int\r\n", "Nagios");
  TTempDir elsewhere;
  const TSensorRunner::TEnvironment named = {
      {"KELVARN_SENSOR_DIR", Sensor().SensorPath(dir.Path())},
      {"KELVARN_PATH_FILE", elsewhere.Path() + "/none"}};
  TRunResult result = RunNagios({"Plant1.Prf", "Scan=All"}, named, elsewhere.Path());
  EXPECT_EQ(result.Stdout, "S7 OK - Boiler house: 1 value read | 'MW10: Speed'=300;;;;\n");
  EXPECT_EQ(result.ExitCode, 0);

  // A directory that is no installation: the caller is a check command, so it hears UNKNOWN.
  const TSensorRunner::TEnvironment wrong = {
      {"KELVARN_SENSOR_DIR", Sensor().SensorPath(elsewhere.Path())}};
  result = RunNagios({"Plant1.Prf", "Scan=All"}, wrong, dir.Path());
  EXPECT_EQ(result.Stdout,
            "S7 UNKNOWN - Error 1004: Invalid Starting-Path - KELVARN_SENSOR_DIR "
            "names " +
                Sensor().SensorPath(elsewhere.Path()) + ", which holds no Kelvarn.Dialect\n");
  EXPECT_EQ(result.ExitCode, 3);

  // The directory's own dialect counts: an Xml installation named this way still writes XML and
  // ends with 0.
  dir.Write("Kelvarn.Dialect", "ConText\r\n");
  result = Sensor().Run(elsewhere.Path(), {"Plant1.Prf", "Profiler.Prf", "Scan=All"}, 60, named);
  EXPECT_EQ(result.Stdout,
            "ConText.MW10__Speed 300, <MW10: Speed (rpm)>\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
  EXPECT_EQ(result.ExitCode, 0);
}

}  // namespace
}  // namespace kelvarn::e2e
