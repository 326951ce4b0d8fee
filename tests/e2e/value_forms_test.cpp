// Data-block bits and the type words Signed and Unsigned in whole scans: mixed with the entries of
// every other form, in each dialect and both read modes, with the area keyword and the scan word,
// and the example profiles of a LOGO!, an S7-1200, an S7-1500 (types of their own width, a date's
// age, a time, a text) and an S7-300 (counters and timers) against their simulator configs, in
// every dialect and both read modes, with the profile checker and the probe.
#include <regex>

#include "e2e/plant_fixture.h"

namespace kelvarn::e2e {
namespace {

// DB1 byte 10 = 1010 0101: bits 0, 2, 5 and 7 set. DB1.DBW20 = FF E7 (-25 signed, 65511 as Int).
const char* kFormsMemory =
    "set E 0 03\n"
    "set M 4 FF FF FF FE\n"
    "set M 8 FF\n"
    "set M 10 01 2C\n"
    "set DB 1 10 A5\n"
    "set DB 1 20 FF E7 80 00\n";

// In file order; the sensor reads inputs, flags, then data block 1 by byte.
const char* kMixedEntries =
    "* MW10: Speed;rpm;Int\r\n"
    "* DB1.DBW20: Boiler temp;0.1 C;Signed\r\n"
    "* DB1.DBX10.5: Door open;open\r\n"
    "* MD4: Energy;Wh;Unsigned\r\n"
    "* DB1.DBX10.0: Pump on\r\n"
    "* DB1.DBW22: Raw;;Int\r\n"
    "* MB8: Trim;%;Signed\r\n"
    "* DB1.DBX10.1: Alarm\r\n"
    "* EX0.1: Burner on\r\n"
    "* DB1.DBX10.9: dropped, no bit 9\r\n";

const TLines kFormsTraced = {"Plant1.Prf", "Profiler.Prf", "Scan=All"};

class ValueFormsTest : public TPlantTest {};

TEST_F(ValueFormsTest, MixedFormsInEveryDialect) {
  Plant(kFormsMemory, kMixedEntries, "ConText");
  EXPECT_EQ(Run(kFormsTraced).Stdout,
            "ConText.E0.1__Burner_on 1, <E0.1: Burner on (State)>\r\n"
            "ConText.MD4__Energy 4294967294, <MD4: Energy (Wh)>\r\n"
            "ConText.MB8__Trim -1, <MB8: Trim (%)>\r\n"
            "ConText.MW10__Speed 300, <MW10: Speed (rpm)>\r\n"
            "ConText.DB1.DBX10.0__Pump_on 1, <DB1.DBX10.0: Pump on (State)>\r\n"
            "ConText.DB1.DBX10.1__Alarm 0, <DB1.DBX10.1: Alarm (State)>\r\n"
            "ConText.DB1.DBX10.5__Door_open 1, <DB1.DBX10.5: Door open (open)>\r\n"
            "ConText.DB1.DBW20__Boiler_temp -25, <DB1.DBW20: Boiler temp (0.1 C)>\r\n"
            "ConText.DB1.DBW22__Raw 32768, <DB1.DBW22: Raw (#)>\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
  // Each bit has the "Get" and "DMP" lines of a one-byte read of its data block.
  const TLines trace = TraceLines();
  const TLines block_reads(trace.end() - 11, trace.end() - 1);
  EXPECT_EQ(block_reads, (TLines{"Get DBase=1,DX: Start=10, Items=1, Size=1",
                                 "DMP A5  .. .. .. .. .. .. .. .. .. .. .. .. ..",
                                 "Get DBase=1,DX: Start=10, Items=1, Size=1",
                                 "DMP A5  .. .. .. .. .. .. .. .. .. .. .. .. ..",
                                 "Get DBase=1,DX: Start=10, Items=1, Size=1",
                                 "DMP A5  .. .. .. .. .. .. .. .. .. .. .. .. ..",
                                 "Get DBase=1,DW: Start=20, Items=2, Size=2",
                                 "DMP FF E7  .. .. .. .. .. .. .. .. .. .. .. ..",
                                 "Get DBase=1,DW: Start=22, Items=2, Size=2",
                                 "DMP 80 00  .. .. .. .. .. .. .. .. .. .. .. .."}));

  dir.Write("Kelvarn.Dialect", "Statistic");
  const std::string statistic = Run(kFormsTraced).Stdout;
  for (const char* part :
       {"Message.DB1.DBX10.0__Pump_on: DB1.DBX10.0: Pump on (State)\r\n"
        "Statistic.DB1.DBX10.0__Pump_on: 1\r\n",
        "Message.DB1.DBW20__Boiler_temp: DB1.DBW20: Boiler temp (0.1 C)\r\n"
        "Statistic.DB1.DBW20__Boiler_temp: -25\r\n",
        "Statistic.MD4__Energy: 4294967294\r\n", "Statistic.MB8__Trim: -1\r\n"}) {
    EXPECT_NE(statistic.find(part), std::string::npos) << part << "\nin\n" << statistic;
  }

  dir.Write("Kelvarn.Dialect", "Xml");
  const std::string xml = Run(kFormsTraced).Stdout;
  for (const char* part :
       {"<Result><Channel>DB1.DBX10.5: Door open</Channel>\r\n<Unit>Custom</Unit>\r\n"
        "<CustomUnit>open</CustomUnit>\r\n<Value>1</Value></Result>\r\n",
        "<Result><Channel>DB1.DBW20: Boiler temp</Channel>\r\n<Unit>Custom</Unit>\r\n"
        "<CustomUnit>0.1 C</CustomUnit>\r\n<Value>-25</Value></Result>\r\n",
        "<CustomUnit>Wh</CustomUnit>\r\n<Value>4294967294</Value></Result>\r\n"}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\nin\n" << xml;
  }
  EXPECT_EQ(xml.find("<Float>"), std::string::npos) << "Signed and Unsigned are whole numbers";
}

// Scaled 64-bit values: a factor of 1 leaves a whole number exact in every dialect; a scaled one is
// a double, which the Nagios and Prometheus dialects show alike with the digits it holds and the
// PRTG dialects cut as a Real.
TEST_F(ValueFormsTest, Scaled64BitValuesInEveryDialect) {
  Plant("set DB 1 0 7F FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF\n",
        "* DB1.DBB0: Count;;LInt factor=1\r\n* DB1.DBB8: Big;;ULInt offset=1\r\n", "Nagios");
  EXPECT_NE(Run({"Plant1.Prf", "Scan=All"})
                .Stdout.find("| 'DB1.DBB0: Count'=9223372036854775807;;;; "
                             "'DB1.DBB8: Big'=18446744073709552000;;;;\n"),
            std::string::npos);
  dir.Write("Kelvarn.Dialect", "Prometheus");
  // One mode: the scan's duration differs from run to run.
  const std::string prometheus = RunIn(TMode::Packed, {"Plant1.Prf", "Scan=All"}).Stdout;
  for (const char* sample :
       {"address=\"DB1.DBB0\",channel=\"DB1.DBB0: Count\",unit=\"\"} 9223372036854775807\n",
        "address=\"DB1.DBB8\",channel=\"DB1.DBB8: Big\",unit=\"\"} 18446744073709552000\n"}) {
    EXPECT_NE(prometheus.find(sample), std::string::npos) << sample << "\nin\n" << prometheus;
  }
  dir.Write("Kelvarn.Dialect", "Xml");
  const std::string xml = Run({"Plant1.Prf", "Scan=All", "Profiler.Prf"}).Stdout;
  for (const char* value : {"<Float>1</Float>\r\n<Value>9223372036854775807</Value>",
                            "<Float>1</Float>\r\n<Value>18446744073709600000</Value>"}) {
    EXPECT_NE(xml.find(value), std::string::npos) << value << "\nin\n" << xml;
  }
}

// The area keyword and the scan word pick data-block bits like any data-block entry.
TEST_F(ValueFormsTest, KeywordsPickDataBlockBits) {
  Plant(kFormsMemory, kMixedEntries, "ConText");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "DBase,", "Scan=DBX10"}).Stdout,
            "ConText.DB1.DBX10.0__Pump_on 1, <DB1.DBX10.0: Pump on (State)>\r\n"
            "ConText.DB1.DBX10.1__Alarm 0, <DB1.DBX10.1: Alarm (State)>\r\n"
            "ConText.DB1.DBX10.5__Door_open 1, <DB1.DBX10.5: Door open (open)>\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Merkers,", "Scan=All"}).Stdout,
            "ConText.MD4__Energy 4294967294, <MD4: Energy (Wh)>\r\n"
            "ConText.MB8__Trim -1, <MB8: Trim (%)>\r\n"
            "ConText.MW10__Speed 300, <MW10: Speed (rpm)>\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
}

// An example profile of examples/ with its simulator config, the profile's address replaced by
// the simulator's.
class ExampleTest : public TPlantTest {
 protected:
  void Example(const std::string& profile, const std::string& sim_config) {
    const std::string examples = KELVARN_EXAMPLES_DIR;
    sim =
        std::make_unique<kelvarn::testing::TSimProcess>(ReadFileBytes(examples + "/" + sim_config));
    ASSERT_TRUE(sim->Started()) << sim->Error();
    const std::string text = ReadFileBytes(examples + "/" + profile);
    ASSERT_NE(text, "<missing>") << profile;
    static const std::regex kAddress("IP-Addr\\.\\.\\.\\.: [^\r\n]*");
    dir.Write(profile, std::regex_replace(text, kAddress, "IP-Addr....: " + sim->Address()));
    dir.Write("Kelvarn.Dialect", "ConText\r\n");
  }
  // The profile checker's report on the example, without CR.
  std::string Check(const std::string& profile) {
    TRunResult result = TSensorRunner::Prfcheck().Run(dir.Path(), {profile}, 60);
    EXPECT_EQ(result.ExitCode, 0) << result.Stdout;
    std::erase(result.Stdout, '\r');
    return result.Stdout;
  }
};

TEST_F(ExampleTest, LogoVMemory) {
  Example("Logo1.Prf", "logo1-sim.cfg");
  EXPECT_EQ(Run({"Logo1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "ConText.DB1.DBX10.3__V10.3_Pump_1_running 1, <DB1.DBX10.3: V10.3 Pump 1 running "
            "(State)>\r\n"
            "ConText.DB1.DBX10.4__V10.4_Pump_2_running 1, <DB1.DBX10.4: V10.4 Pump 2 running "
            "(State)>\r\n"
            "ConText.DB1.DBX11.0__V11.0_Level_alarm 0, <DB1.DBX11.0: V11.0 Level alarm "
            "(alarm)>\r\n"
            "ConText.DB1.DBW20__VW20_Flow 125, <DB1.DBW20: VW20 Flow (0.1 l/s)>\r\n"
            "ConText.DB1.DBW22__VW22_Outdoor_temperature -25, <DB1.DBW22: VW22 Outdoor "
            "temperature (0.1 C)>\r\n"
            "ConText.DB1.DBB30__VB30_Mode 2, <DB1.DBB30: VB30 Mode (#)>\r\n"
            "# (SPS) Pumping station: Values of Profiler.Prf\r\n\r\n");
  const std::string report = Check("Logo1.Prf");
  for (const char* part :
       {"line 15: DB1.DBX10.3 - data block 1, byte 10, bit 3 (0 or 1, of the byte DB1.DBB10) -> "
        "channel 'DB1.DBX10.3: V10.3 Pump 1 running', unit 'State'",
        "line 20: DB1.DBW22 - data block 1, byte 22, word, Signed (-32768 to 32767) -> channel "
        "'DB1.DBW22: VW22 Outdoor temperature', unit '0.1 C'",
        "No findings"}) {
    EXPECT_NE(report.find(part), std::string::npos) << part << "\nin\n" << report;
  }
}

TEST_F(ExampleTest, S7_1200ColdStore) {
  Example("Cold1200.Prf", "cold1200-sim.cfg");
  EXPECT_EQ(Run({"Cold1200.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "ConText.MB30__Setpoint_offset -2, <MB30: Setpoint offset (K)>\r\n"
            "ConText.DB5.DBW0__Cold_room_1 -200, <DB5.DBW0: Cold room 1 (0.1 C)>\r\n"
            "ConText.DB5.DBW2__Cold_room_2 -181, <DB5.DBW2: Cold room 2 (0.1 C)>\r\n"
            "ConText.DB5.DBD4__Outdoor -2.5, <DB5.DBD4: Outdoor (C)>\r\n"
            "ConText.DB5.DBX8.0__Door_1_open 1, <DB5.DBX8.0: Door 1 open (State)>\r\n"
            "ConText.DB5.DBX8.1__Door_2_open 0, <DB5.DBX8.1: Door 2 open (State)>\r\n"
            "ConText.DB5.DBX8.2__Compressor_fault 1, <DB5.DBX8.2: Compressor fault (alarm)>\r\n"
            "ConText.DB5.DBX9.7__High_temperature_alarm 1, <DB5.DBX9.7: High temperature alarm "
            "(State)>\r\n"
            "ConText.DB5.DBD10__Compressor_starts 2500000000, <DB5.DBD10: Compressor starts "
            "(#)>\r\n"
            "# (SPS) Cold store: Values of Profiler.Prf\r\n\r\n");
  const std::string report = Check("Cold1200.Prf");
  for (const char* part :
       {"DB5.DBX9.7 - data block 5, byte 9, bit 7 (0 or 1, of the byte DB5.DBB9)",
        "DB5.DBD10 - data block 5, byte 10, double word, Unsigned (0 to 4294967295)",
        "MB30 - flags, byte 30, byte, Signed (-128 to 127)", "No findings"}) {
    EXPECT_NE(report.find(part), std::string::npos) << part << "\nin\n" << report;
  }
}

void ExpectParts(const std::string& text, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
  }
}

// The tank level is the raw analog word 13824 of 0..27648, scaled to 50 %.
TEST_F(ExampleTest, S7_1500PressLine) {
  Example("Press1500.Prf", "press1500-sim.cfg");
  const TLines traced = {"Press1500.Prf", "Profiler.Prf", "Scan=All"};
  EXPECT_EQ(Run(traced).Stdout,
            "ConText.DB20.DBW0__Tank_level 50, <DB20.DBW0: Tank level (%)>\r\n"
            "ConText.DB20.DBD8__Energy 123456.789, <DB20.DBD8: Energy (kWh)>\r\n"
            "ConText.DB20.DBD16__Strokes 9876543210123, <DB20.DBD16: Strokes (#)>\r\n"
            "ConText.DB20.DBB24__Heartbeat 4.75, <DB20.DBB24: Heartbeat (s)>\r\n"
            "ConText.DB20.DBD36__Cycle_time 9.875, <DB20.DBD36: Cycle time (s)>\r\n"
            "# (SPS) Press line: Values of Profiler.Prf\r\n\r\n");
  // Each type reads its own bytes from the address's first byte; the text is read, not shown.
  const TLines trace = TraceLines();
  const TLines reads(trace.end() - 11, trace.end() - 1);
  EXPECT_EQ(reads, (TLines{"Get DBase=20,DD: Start=8, Items=8, Size=8",
                           "DMP 40 FE 24 0C 9F BE 76 C9  .. .. .. .. .. ..",
                           "Get DBase=20,DD: Start=16, Items=8, Size=8",
                           "DMP 00 00 08 FB 8F D9 82 8B  .. .. .. .. .. ..",
                           "Get DBase=20,DB: Start=24, Items=12, Size=12",
                           "DMP 07 E6 01 12 03 08 05 04 0E E6 B2 80  .. ..",
                           "Get DBase=20,DD: Start=36, Items=4, Size=4",
                           "DMP 00 00 26 93  .. .. .. .. .. .. .. .. .. ..",
                           "Get DBase=20,DB: Start=40, Items=22, Size=22",
                           "DMP 14 12 52 65 63 69 70 65 20 37 20 53 74 61 69 6E 6C 65 73 73 "
                           "00 00 "}));

  dir.Write("Kelvarn.Dialect", "Xml");
  const std::string xml = Run(traced).Stdout;
  ExpectParts(xml,
              {"<Result><Channel>DB20.DBD8: Energy</Channel>\r\n<Unit>Custom</Unit>\r\n"
               "<CustomUnit>kWh</CustomUnit>\r\n<Float>1</Float>\r\n"
               "<Value>123456.789</Value></Result>",
               "<Result><Channel>DB20.DBD16: Strokes</Channel>\r\n"
               "<Value>9876543210123</Value></Result>",
               "<CustomUnit>%</CustomUnit>\r\n<Float>1</Float>\r\n<Value>50</Value>",
               // Thresholds are the monitor's channel limits.
               "<CustomUnit>s</CustomUnit>\r\n<Float>1</Float>\r\n<LimitMode>1</LimitMode>\r\n"
               "<LimitMinError>0</LimitMinError>\r\n<LimitMaxError>60</LimitMaxError>\r\n"
               "<LimitErrorMsg>crit=60</LimitErrorMsg>\r\n<Value>4.75</Value>",
               "<CustomUnit>s</CustomUnit>\r\n<Float>1</Float>\r\n<LimitMode>1</LimitMode>\r\n"
               "<LimitMinWarning>0</LimitMinWarning>\r\n<LimitMaxWarning>12</LimitMaxWarning>\r\n"
               "<LimitWarningMsg>warn=12</LimitWarningMsg>\r\n<LimitMinError>0</LimitMinError>\r\n"
               "<LimitMaxError>15</LimitMaxError>\r\n<LimitErrorMsg>crit=15</LimitErrorMsg>\r\n"
               "<Value>9.875</Value>"});
  EXPECT_EQ(xml.find("Recipe"), std::string::npos) << xml;

  dir.Write("Kelvarn.Dialect", "Statistic");
  const std::string statistic = Run(traced).Stdout;
  ExpectParts(statistic, {"Statistic.DB20.DBD16__Strokes: 9876543210123\r\n",
                          "Statistic.DB20.DBB24__Heartbeat: 4.75\r\n"});
  EXPECT_EQ(statistic.find("Recipe"), std::string::npos) << statistic;

  dir.Write("Kelvarn.Dialect", "Nagios");
  const std::string nagios = Run(traced).Stdout;
  ExpectParts(nagios,
              {"S7 OK - Press line: 6 values read | ", "'DB20.DBD8: Energy'=123456.789;;;; ",
               "'DB20.DBD16: Strokes'=9876543210123;;;; ", "'DB20.DBB24: Heartbeat'=4.75s;;60;; ",
               "'DB20.DBD36: Cycle time'=9.875s;12;15;;\n",
               "\nDB20.DBB40: Recipe = \"Recipe 7 Stainless\"\n"});
  dir.Write("Kelvarn.Dialect", "Prometheus");
  for (TMode mode : {TMode::Single, TMode::Packed}) {
    const std::string exposition = RunIn(mode, {"Press1500.Prf", "Scan=All"}).Stdout;
    ExpectParts(
        exposition,
        {"kelvarn_value{profile=\"Press1500.Prf\",address=\"DB20.DBD8\",channel=\"DB20.DBD8: "
         "Energy\",unit=\"kWh\"} 123456.789\n",
         "kelvarn_value{profile=\"Press1500.Prf\",address=\"DB20.DBD16\",channel=\"DB20.DBD16: "
         "Strokes\",unit=\"\"} 9876543210123\n",
         "kelvarn_read_ok{profile=\"Press1500.Prf\",address=\"DB20.DBB40\",channel=\"DB20.DBB40: "
         "Recipe\"} 1\n"});
    EXPECT_EQ(exposition.find("address=\"DB20.DBB40\",channel=\"DB20.DBB40: Recipe\",unit"),
              std::string::npos)
        << "a text has no value sample\n"
        << exposition;
  }

  // The profile checker explains each form; with a dialect of numbers only, it names the text.
  const std::string report = Check("Press1500.Prf");
  ExpectParts(report,
              {"DB20.DBD8 - data block 20, byte 8, 8 bytes, LReal (64-bit floating point)",
               "DB20.DBB24 - data block 20, byte 24, 12 bytes, DTL (date and time 1970 to 2554, as "
               "its age in seconds) -> channel 'DB20.DBB24: Heartbeat', unit 's', crit=60",
               "DB20.DBB40 - data block 20, byte 40, 22 bytes, String[20]", "No findings"});
  dir.Write("Kelvarn.Dialect", "ConText");
  TRunResult numbers =
      TSensorRunner::Prfcheck().Run(dir.Path(), {"Press1500.Prf", "--connect"}, 60);
  std::erase(numbers.Stdout, '\r');
  EXPECT_EQ(numbers.ExitCode, 1) << numbers.Stdout;
  ExpectParts(numbers.Stdout,
              {"line 22: 'DB20.DBB40' is read as String[20], a text, and the installation's "
               "dialect shows only numbers",
               "DB20.DBD8: bytes 40 FE 24 0C 9F BE 76 C9 = 123456.789 kWh\n",
               "DB20.DBB24: bytes 07 E6 01 12 03 08 05 04 0E E6 B2 80 = 4.75 s\n",
               "DB20.DBB40: bytes 14 12 52 65 63 69 70 65 20 37 20 53 74 61 69 6E 6C 65 73 73 00 "
               "00 = \"Recipe 7 Stainless\""});
  // A heartbeat two minutes old is past its crit=60.
  sim = std::make_unique<kelvarn::testing::TSimProcess>(
      ReadFileBytes(std::string(KELVARN_EXAMPLES_DIR) + "/press1500-sim.cfg") +
      "set DB 20 30 03 04 00 00 00 00\n");
  ASSERT_TRUE(sim->Started()) << sim->Error();
  static const std::regex kAddress("IP-Addr\\.\\.\\.\\.: [^\r\n]*");
  dir.Write("Press1500.Prf",
            std::regex_replace(ReadFileBytes(std::string(KELVARN_EXAMPLES_DIR) + "/Press1500.Prf"),
                               kAddress, "IP-Addr....: " + sim->Address()));
  dir.Write("Kelvarn.Dialect", "Nagios");
  const TRunResult stale = Sensor().Run(dir.Path(), {"Press1500.Prf", "Scan=All"}, 60);
  EXPECT_EQ(stale.ExitCode, 2) << stale.Stdout;
  ExpectParts(stale.Stdout, {"S7 CRITICAL - ", "'DB20.DBB24: Heartbeat'=125s;;60;;"});
}

TEST_F(ExampleTest, S7_300CountersAndTimers) {
  Example("Mill300.Prf", "mill300-sim.cfg");
  const TLines traced = {"Mill300.Prf", "Profiler.Prf", "Scan=All"};
  EXPECT_EQ(Run(traced).Stdout,
            "ConText.MW10__Speed 300, <MW10: Speed (rpm)>\r\n"
            "ConText.DB10.DBW4__Mixer_run 45, <DB10.DBW4: Mixer run (s)>\r\n"
            "ConText.DB10.DBD6__Batch_time 3723.5, <DB10.DBD6: Batch time (s)>\r\n"
            "ConText.DB10.DBB10__Last_start 1800, <DB10.DBB10: Last start (s)>\r\n"
            "ConText.DB10.DBW18__Filter_changed 12038709, <DB10.DBW18: Filter changed (s)>\r\n"
            "ConText.Z5__Parts_made 42, <Z5: Parts made (pcs)>\r\n"
            "ConText.C6__Rejects 7, <C6: Rejects (pcs)>\r\n"
            "ConText.T3__Dwell 120, <T3: Dwell (s)>\r\n"
            "ConText.T4__Cooling 45, <T4: Cooling (s)>\r\n"
            "# (SPS) Mill: Values of Profiler.Prf\r\n\r\n");
  const TLines trace = TraceLines();
  const TLines counted(trace.end() - 9, trace.end() - 1);
  EXPECT_EQ(
      counted,
      (TLines{"Get Z: Start=5, Items=1, Size=2", "DMP 00 42  .. .. .. .. .. .. .. .. .. .. .. ..",
              "Get C: Start=6, Items=1, Size=2", "DMP 00 07  .. .. .. .. .. .. .. .. .. .. .. ..",
              "Get T: Start=3, Items=1, Size=2", "DMP 21 20  .. .. .. .. .. .. .. .. .. .. .. ..",
              "Get T: Start=4, Items=1, Size=2",
              "DMP 14 50  .. .. .. .. .. .. .. .. .. .. .. .."}));
  // The keywords of counters and timers.
  EXPECT_EQ(Run({"Mill300.Prf", "Profiler.Prf", "Timers,", "Scan=All"}).Stdout,
            "ConText.T3__Dwell 120, <T3: Dwell (s)>\r\n"
            "ConText.T4__Cooling 45, <T4: Cooling (s)>\r\n"
            "# (SPS) Mill: Values of Profiler.Prf\r\n\r\n");

  dir.Write("Kelvarn.Dialect", "Xml");
  ExpectParts(Run(traced).Stdout,
              {"<Result><Channel>Z5: Parts made</Channel>\r\n<Unit>Custom</Unit>\r\n"
               "<CustomUnit>pcs</CustomUnit>\r\n<Value>42</Value></Result>",
               "<Result><Channel>T3: Dwell</Channel>\r\n<Unit>Custom</Unit>\r\n"
               "<CustomUnit>s</CustomUnit>\r\n<Float>1</Float>\r\n<Value>120</Value></Result>"});
  dir.Write("Kelvarn.Dialect", "Statistic");
  ExpectParts(Run(traced).Stdout,
              {"Statistic.Z5__Parts_made: 42\r\n", "Statistic.T4__Cooling: 45\r\n"});
  dir.Write("Kelvarn.Dialect", "Nagios");
  ExpectParts(Run(traced).Stdout, {"S7 OK - Mill: 9 values read | ", "'Z5: Parts made'=42;;;; ",
                                   "'C6: Rejects'=7;;10;; ", "'T4: Cooling'=45s;100;;;",
                                   "'DB10.DBD6: Batch time'=3723.5s;;;; "});
  dir.Write("Kelvarn.Dialect", "Prometheus");
  for (TMode mode : {TMode::Single, TMode::Packed}) {
    ExpectParts(RunIn(mode, {"Mill300.Prf", "Scan=All"}).Stdout,
                {"kelvarn_value{profile=\"Mill300.Prf\",address=\"C6\",channel=\"C6: Rejects\","
                 "unit=\"pcs\"} 7\n",
                 "kelvarn_value{profile=\"Mill300.Prf\",address=\"T3\",channel=\"T3: Dwell\","
                 "unit=\"s\"} 120\n"});
  }

  const std::string report = Check("Mill300.Prf");
  ExpectParts(report,
              {"line 14: Z5 - counter 5, Counter (0 to 999) -> channel 'Z5: Parts made'",
               "line 16: T3 - timer 3, S5Time (time base and three BCD digits, as seconds 0 "
               "to 9990)",
               "Counters, Scan=All  2\n", "Timers, Scan=All    2\n", "No findings"});
  // The probe reads the same forms.
  TRunResult probe = TSensorRunner::S7read().Run(
      dir.Path(), {sim->Address(), "DB10.DBB10;DT", "Z5", "C6", "T3", "DB10.DBD6;Time"}, 60);
  std::erase(probe.Stdout, '\r');
  EXPECT_EQ(probe.ExitCode, 0) << probe.Stderr;
  ExpectParts(probe.Stdout, {"DB10.DBB10 (DT): bytes 22 01 18 07 35 09 00 03 = 1800\n",
                             "Z5 (Counter): bytes 00 42 = 42\n", "C6 (Counter): bytes 00 07 = 7\n",
                             "T3 (S5Time): bytes 21 20 = 120\n",
                             "DB10.DBD6 (Time): bytes 00 38 D0 EC = 3723.5\n"});
}

}  // namespace
}  // namespace kelvarn::e2e
