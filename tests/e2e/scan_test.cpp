// Whole scans: the built sensor against the simulated controller on loopback.
#include "e2e/plant_fixture.h"

namespace kelvarn::e2e {
namespace {

// The simulated controller of these tests: the values of the typical scan.
const char* kPlantMemory =
    "set E 0 03\n"
    "set E 4 12 34\n"
    "set M 10 01 2C\n"
    "set M 20 FF FF FF FE\n"
    "set DB 10 4 41 AA 66 66\n";

class ScanTest : public TPlantTest {};

TEST_F(ScanTest, TypicalScan) {
  Plant(kPlantMemory, "* DB10.DBD4: Level;m;Real\r\n* MW10: Speed;rpm;Int\r\n");
  TRunResult result = Run({"Plant1.Prf", "Scan=All"});
  EXPECT_EQ(result.Stdout,
            "\r\n<Prtg>\r\n"
            "\r\n<Result><Channel>MW10: Speed</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>rpm</CustomUnit>\r\n<Value>300</Value></Result>\r\n"
            "\r\n<Result><Channel>DB10.DBD4: Level</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>m</CustomUnit>\r\n<Float>1</Float>\r\n<Value>21.299</Value></Result>\r\n"
            "\r\n<Text>(SPS) Boiler house: Values of Scan=All</Text>\r\n"
            "\r\n</Prtg>\r\n\r\n");
  // An untraced run waits 2 s after its document before it ends.
  EXPECT_GE(result.Seconds, 2.0);
}

TEST_F(ScanTest, TracedScanWritesTheTraceFile) {
  // A profile named Profiler.Prf traces every run of it; the trace names it by its profile name.
  Plant(kPlantMemory, "* MW10: Speed;rpm;Int\r\n");
  dir.Write("Profiler.Prf", ReadFileBytes(dir.Path() + "/Plant1.Prf"));
  Run({"Profiler.Prf", "Scan=All"});
  const std::string address = sim->Address();
  EXPECT_EQ(TraceLines(),
            (TLines{"SNS Kelvarn Ver 3.2 / 18.01.22", "SNS Params: Plant1 Scan=All",
                    "SNS IP=" + address + ",SPS=S7-300", "SPS Starting Connection...",
                    "SPS Connection-Type: PG", "SPS Connected: " + address + " Rack=0, Slot=2",
                    "PDU Requested = 480", "PDU Negotiated = 240", "PDU Date/Time: 18.01.22 08:05",
                    "Get MW: Start=10, Items=2, Size=2",
                    "DMP 01 2C  .. .. .. .. .. .. .. .. .. .. .. ..", "SPS Ending Connection..."}));
  // Every line ends in CR LF.
  const std::string bytes = ReadFileBytes(dir.Path() + "/Profiler.Trc");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 12);
  EXPECT_EQ(bytes.find("\n\r"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
}

TEST_F(ScanTest, LineDialects) {
  const std::string entries =
      "* MW10: Speed;rpm;Int\r\n* MD20: Delta;;DInt\r\n* EW4: Counter;pcs;Bcd\r\n"
      "* EX0.1: Burner on\r\n";
  Plant(kPlantMemory, entries, "Statistic");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "Message.E0.1__Burner_on: E0.1: Burner on (State)\r\n"
            "Statistic.E0.1__Burner_on: 1\r\n\r\n"
            "Message.EW4__Counter: EW4: Counter (pcs)\r\nStatistic.EW4__Counter: 1234\r\n\r\n"
            "Message.MW10__Speed: MW10: Speed (rpm)\r\nStatistic.MW10__Speed: 300\r\n\r\n"
            "Message.MD20__Delta: MD20: Delta (#)\r\nStatistic.MD20__Delta: -2\r\n\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
  dir.Write("Kelvarn.Dialect", "ConText");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "ConText.E0.1__Burner_on 1, <E0.1: Burner on (State)>\r\n"
            "ConText.EW4__Counter 1234, <EW4: Counter (pcs)>\r\n"
            "ConText.MW10__Speed 300, <MW10: Speed (rpm)>\r\n"
            "ConText.MD20__Delta -2, <MD20: Delta (#)>\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
}

// A carriage return, a NUL or an escape left in the profile by an editor: the line dialects get
// no line of their own from it, the XML stays well formed, and each trace line stays one line.
TEST_F(ScanTest, ControlCharactersInProfileText) {
  static constexpr char kEntry[] = "* MW10: Speed\rStatistic.Fake: 9\x01;r\0pm\x1B;Int\r\n";
  Plant(kPlantMemory, std::string(kEntry, sizeof kEntry - 1), "Statistic");
  std::string profile = ReadFileBytes(dir.Path() + "/Plant1.Prf");
  profile.replace(profile.find("Plant1"), 6, "Plant\r1");
  profile.replace(profile.find("Boiler house"), 12, "Boiler\x07 house");
  dir.Write("Profiler.Prf", profile);
  EXPECT_EQ(Run({"Profiler.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "Message.MW10__Speed_Statistic.Fake__9: MW10: Speed Statistic.Fake: 9 (rpm)\r\n"
            "Statistic.MW10__Speed_Statistic.Fake__9: 300\r\n\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
  dir.Write("Kelvarn.Dialect", "Xml");
  EXPECT_EQ(Run({"Profiler.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "\r\n<Prtg>\r\n"
            "\r\n<Result><Channel>MW10: Speed Statistic.Fake: 9</Channel>\r\n"
            "<Unit>Custom</Unit>\r\n<CustomUnit>rpm</CustomUnit>\r\n<Value>300</Value></Result>\r\n"
            "\r\n<Text>(SPS) Boiler house: Values of Profiler.Prf</Text>\r\n"
            "\r\n</Prtg>\r\n\r\n");
  const std::string trace = ReadFileBytes(dir.Path() + "/Profiler.Trc");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\r'),
            std::count(trace.begin(), trace.end(), '\n'));
  EXPECT_EQ(TraceLines()[1], "SNS Params: Plant 1 Profiler.Prf Scan=All");
}

TEST_F(ScanTest, ReadErrorAtTheSecondOfThreeEntries) {
  Plant(std::string(kPlantMemory) + "set M 14 0F 0F\nitem_rc M 12 0x05\n",
        "* MW10: A\r\n* MW12: B\r\n* MW14: C\r\n", "ConText");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "ConText.MW10__A 300, <MW10: A (Int)>\r\n"
            "# Error: MW-Read: SPS CPU : Address out of range - check start and size, and switch "
            "off optimized block access\r\n"
            "ConText.MW14__C 3855, <MW14: C (Int)>\r\n\r\n");
  EXPECT_EQ(TraceLines()[12],
            "SPS MW-Read --> SPS CPU : Address out of range - check start and size, and switch off "
            "optimized block access");
}

// The simulator refuses the first connections of its process, so these run once, packed.
TEST_F(ScanTest, ConnectionRetry) {
  // The first attempt is turned away, the retry 2 s later gets through.
  Plant("refuse_connections 1\n", "* MB0: x\r\n", "ConText");
  TRunResult result = Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}, 60, TMode::Packed);
  EXPECT_EQ(result.Stdout.substr(result.Stdout.find("# ")),
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
  EXPECT_EQ(TraceLines()[5], "SPS Connection failed - Retry");
  EXPECT_GE(result.Seconds, 2.0);
}

TEST_F(ScanTest, ConnectionFailsTwice) {
  // A controller that closes the connection instead of answering is not said to refuse it.
  const std::string closed =
      "ISO : Connection closed by the device before it answered - check that the port is the "
      "controller's S7 port (102), firewalls, the controller's free connections, then rack and "
      "slot (or the TSAPs)";
  const std::string refused =
      "ISO : Connection refused - check rack, slot (or the TSAPs) and the connection type";
  for (const auto& [config, text] : {std::pair{std::string("refuse_connections 2\n"), closed},
                                     std::pair{std::string("slot 3\ntsap_reject dr\n"), refused}}) {
    Plant(config, "* MB0: x\r\n");
    EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}, 60, TMode::Packed).Stdout,
              "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Unit Connection: SPS " + text +
                  "</Text>\r\n\r\n\r\n</Prtg>\r\n\r\n")
        << config;
    TLines trace = TraceLines();
    EXPECT_EQ(trace, (TLines{trace[0], trace[1], trace[2], "SPS Starting Connection...",
                             "SPS Connection-Type: PG", "SPS Connection failed - Retry",
                             "SPS Unit Connection --> SPS " + text, "SPS Ending Connection..."}))
        << config;
  }
}

TEST_F(ScanTest, NobodyListening) {
  dir.Write("Kelvarn.Dialect", "Statistic");
  // A port on loopback that nobody listens on: refused at once, twice.
  dir.Write("Plant1.Prf", Header("127.0.0.1:1") + "* MB0: x\r\n");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "# Error: Unit Connection: SPS TCP : Connection refused - the device does not accept "
            "connections on this port (102 for S7)\r\n\r\n");
}

TEST_F(ScanTest, LogoConnectsByTsaps) {
  Plant(std::string(kPlantMemory) + "local_tsap 01.00\nremote_tsap 02.00\n", "* MW10: Speed\r\n",
        "ConText", "LOGO!", "SPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\n");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "ConText.MW10__Speed 300, <MW10: Speed (Int)>\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
  TLines trace = TraceLines();
  EXPECT_EQ(
      TLines(trace.begin() + 2, trace.end()),
      (TLines{"SNS IP=" + sim->Address() + ",SPS=LOGO!", "SPS Starting Connection...",
              "SPS Connected: " + sim->Address() + ", LTsap=01.00, RTsap=02.00",
              "PDU Requested = 480", "PDU Negotiated = 240", "Get MW: Start=10, Items=2, Size=2",
              "DMP 01 2C  .. .. .. .. .. .. .. .. .. .. .. ..", "SPS Ending Connection..."}));
}

TEST_F(ScanTest, EmptyTableStillSummarises) {
  Plant("", "no entries here\r\n", "ConText");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
}

TEST_F(ScanTest, AtMost1025EntriesAreRead) {
  for (int count : {1025, 1026}) {
    std::string entries;
    for (int i = 0; i < count; ++i) entries += "* MB" + std::to_string(i) + ": b\r\n";
    Plant("M 2048\n", entries, "ConText");
    TLines lines = Lines(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout);
    ASSERT_EQ(lines.size(), 1025u + 2u) << count;
    EXPECT_EQ(lines[1024].substr(0, 16), "ConText.MB1024__");
    EXPECT_EQ(lines[1025], "# (SPS) Boiler house: Values of Profiler.Prf");
  }
}

TEST_F(ScanTest, AccessDeniedAndMissingDataBlock) {
  Plant("access_denied\n", "* MW10: Speed\r\n");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>MW-Read: SPS CPU : Access denied - allow "
            "PUT/GET access and use non-optimized blocks</Text>\r\n\r\n\r\n</Prtg>\r\n\r\n");
  Plant("", "* DB99.DBW0: Missing\r\n", "ConText");
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}).Stdout,
            "# Error: DW-Read: SPS CPU : Object does not exist - check the data block number\r\n"
            "\r\n");
}

TEST_F(ScanTest, ControllerStopsAnsweringMidScan) {
  // Jobs: setup, clock, first read answered; the second read is never answered. (Read one entry
  // per request: packed, the three entries are one job.)
  Plant("stop_after 3\n", "* MB0: a\r\n* MB1: b\r\n* MB2: c\r\n", "ConText");
  TRunResult result = Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}, 20, TMode::Single);
  TLines lines = Lines(result.Stdout);
  ASSERT_EQ(lines.size(), 4u) << result.Stdout;
  EXPECT_EQ(lines[0].substr(0, 11), "ConText.MB0");
  EXPECT_EQ(lines[1],
            "# Error: MB-Read: SPS TCP : Reply timed out - the controller stopped answering");
  EXPECT_EQ(lines[2],
            "# Error: MB-Read: SPS LIB : Not connected - the connection was closed after an "
            "earlier error: TCP : Reply timed out - the controller stopped answering");
  EXPECT_EQ(lines[3], "");
}

}  // namespace
}  // namespace kelvarn::e2e
