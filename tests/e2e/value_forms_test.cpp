// Data-block bits and the type words Signed and Unsigned in whole scans: mixed with the entries of
// every other form, in each dialect and both read modes, with the area keyword and the scan word,
// and the example profiles of a LOGO! and an S7-1200 against their simulator configs.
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

}  // namespace
}  // namespace kelvarn::e2e
