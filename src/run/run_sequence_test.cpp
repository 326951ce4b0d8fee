#include "run/run_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "output/document.h"
#include "output/trace.h"
#include "support/fake_cli.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

using testing::FakeCli;
using TLines = std::vector<std::string>;

bool IsRead(const std::string& call) { return call.find("Read") != std::string::npos; }

// The library calls that read entries, in order.
TLines ReadCalls(const TLines& calls) {
  TLines reads;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(reads), IsRead);
  return reads;
}

class RunSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetFakeCli();
    FakeCli().ErrorTexts[0x50] = "CPU : Address out of range";
    FakeCli().Areas["M"] = std::vector<uint8_t>(64, 0);
    FakeCli().Areas["M"][10] = 0x01;
    FakeCli().Areas["M"][11] = 0x2C;
    FakeCli().Areas["DB10"] = {0, 0, 0, 0, 0x41, 0xAA, 0x66, 0x66};
    FakeCli().ReadFailure = 0x50;
    ctx.Os = &os;
    ctx.Dialect = dlXml;
    ctx.SensorDir = "/s";
    ctx.ProgramName = "Kelvarn";
    ctx.Version = "3.2";
    ctx.BuildDate = "18.01.22";
    ctx.Params = "Plant1.Prf Scan=All";
    ctx.IpText = "192.168.0.10";
    ctx.RackText = "0";
    ctx.SlotText = "2";
    ctx.PlcType = "S7-300";
    ctx.ProfileName = "Plant1";
    ctx.Description = "Boiler house";
    ClearEntries(&ctx.Entries);
  }
  // One library read per entry, or the packed scan (the default).
  void SingleReads(bool on) { ctx.SingleReads = on; }
  // Runs the sequence once per mode on fresh fakes; gives standard output of the single-read run
  // and checks that the packed run wrote the same.
  std::string RunBothModes(const std::function<void()>& arrange) {
    std::string single_output;
    for (bool single : {true, false}) {
      os = testing::TFakePlatform();
      ctx = TRunContext();
      SetUp();
      arrange();
      SingleReads(single);
      RunSequence(ctx);
      if (single) {
        single_output = os.Stdout;
        single_calls = FakeCli().Calls;
      } else {
        EXPECT_EQ(os.Stdout, single_output);
      }
    }
    return single_output;
  }
  void Entries(const TLines& entries) {
    for (size_t i = 0; i < entries.size(); ++i) ctx.Entries[i] = entries[i];
  }
  void Traced() {
    ctx.Params = "Profiler.Prf Scan=All";
    ASSERT_TRUE(OpenTraceFile(ctx));
  }
  std::vector<std::string> TraceLines() {
    return testing::TraceMessages(os.Files[TraceFilePath("/s")]);
  }
  testing::TFakePlatform os;
  TRunContext ctx;
  TLines single_calls;  // the library calls of the single-read run of RunBothModes
};

TEST_F(RunSequenceTest, TypicalScanInXml) {
  const std::string output = RunBothModes([&] {
    Entries({"MW10: Speed;rpm;Int", "DB10.DBD4: Level;m;Real"});
  });
  EXPECT_EQ(output,
            "\r\n<Prtg>\r\n"
            "\r\n<Result><Channel>MW10: Speed</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>rpm</CustomUnit>\r\n<Value>300</Value></Result>\r\n"
            "\r\n<Result><Channel>DB10.DBD4: Level</Channel>\r\n<Unit>Custom</Unit>\r\n"
            "<CustomUnit>m</CustomUnit>\r\n<Float>1</Float>\r\n<Value>21.299</Value></Result>\r\n"
            "\r\n<Text>(SPS) Boiler house: Values of Scan=All</Text>\r\n"
            "\r\n</Prtg>\r\n\r\n");
  // One read per entry, by its area; packed, both entries travel in one request.
  EXPECT_EQ(ReadCalls(single_calls), (TLines{"MBRead 10 2", "DBRead 10 4 4"}));
  EXPECT_EQ(ReadCalls(FakeCli().Calls), (TLines{"ReadItems 2"}));
  // The clock is read once, after the connection and before the entries; the client is
  // disconnected and released at the end.
  for (const TLines& calls : {single_calls, FakeCli().Calls}) {
    const auto clock = std::find(calls.begin(), calls.end(), "GetPlcDateTime");
    ASSERT_NE(clock, calls.end());
    EXPECT_LT(std::find(calls.begin(), calls.end(), "GetConnected"), clock);
    EXPECT_LT(clock, std::find_if(calls.begin(), calls.end(),
                                  [](const std::string& call) { return IsRead(call); }));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetPlcDateTime"), 1);
    EXPECT_EQ(TLines(calls.end() - 2, calls.end()), (TLines{"Disconnect", "Destroy"}));
  }
  EXPECT_EQ(os.Pauses, std::vector<int>{2000});
}

TEST_F(RunSequenceTest, TracedScanWritesTheWholeTrace) {
  Traced();
  Entries({"MW10: Speed"});
  RunSequence(ctx);
  EXPECT_EQ(TraceLines(),
            (TLines{"SNS Kelvarn Ver 3.2 / 18.01.22", "SNS Params: Plant1 Scan=All",
                    "SNS IP=192.168.0.10,SPS=S7-300", "SPS Starting Connection...",
                    "SPS Connection-Type: PG", "SPS Connected: 192.168.0.10 Rack=0, Slot=2",
                    "PDU Requested = 480", "PDU Negotiated = 240", "PDU Date/Time: 18.01.22 08:05",
                    "Get MW: Start=10, Items=2, Size=2",
                    "DMP 01 2C  .. .. .. .. .. .. .. .. .. .. .. ..", "SPS Ending Connection..."}));
  EXPECT_TRUE(os.Pauses.empty());
  EXPECT_EQ(ctx.TraceFile, nullptr);
}

TEST_F(RunSequenceTest, ReadErrorAtSecondOfThreeEntries) {
  ctx.Dialect = dlContext;
  Entries({"MW10: A", "MW63: B", "MB11: C"});
  RunSequence(ctx);
  EXPECT_EQ(os.Stdout,
            "ConText.MW10__A 300, <MW10: A (Int)>\r\n"
            "# Error: MW-Read: SPS CPU : Address out of range\r\n"
            "ConText.MB11__C 44, <MB11: C (Int)>\r\n"
            "\r\n");
}

TEST_F(RunSequenceTest, FailedConnectionClosesTheDocumentWithoutDisconnect) {
  FakeCli().ErrorTexts[3] = "TCP : Connection refused";
  FakeCli().ConnectResults = {3, 3};
  Entries({"MW10: A"});
  RunSequence(ctx);
  EXPECT_EQ(os.Stdout,
            "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Unit Connection: SPS TCP : Connection "
            "refused</Text>\r\n\r\n\r\n</Prtg>\r\n\r\n");
  EXPECT_EQ(std::count(FakeCli().Calls.begin(), FakeCli().Calls.end(), "Disconnect"), 0);
  EXPECT_EQ(FakeCli().Calls.back(), "Destroy");
  EXPECT_EQ(os.Pauses, (std::vector<int>{2000, 2000}));
}

// The run's budget holds over the connection and the clock read as over the reads: the library's
// deadline ends with it during each, and is lifted before the reads, which keep their own timeouts.
TEST_F(RunSequenceTest, TheBudgetBoundsTheConnectionAndTheClockRead) {
  SingleReads(true);
  Entries({"MW10: A"});
  RunSequence(ctx);
  TLines calls;
  for (const std::string& call : FakeCli().Calls) {
    if (call.starts_with("SetDeadline") || call.starts_with("ConnectTo") ||
        call == "GetPlcDateTime" || IsRead(call)) {
      calls.push_back(call);
    }
  }
  EXPECT_EQ(calls,
            (TLines{"SetDeadline 40000", "ConnectTo 192.168.0.10 0 2", "SetDeadline -1",
                    "SetDeadline 40000", "GetPlcDateTime", "SetDeadline -1", "MBRead 10 2"}));
}

// A budget used up by the end of the connection's attempts: the connection failure names it
// (no retry follows the cut pause), and so do the entries a budget used up leaves unread, each
// with the budget in force.
TEST_F(RunSequenceTest, AUsedUpBudgetIsNamedWithItsLength) {
  Traced();
  ctx.Dialect = dlContext;
  ctx.BudgetLimit = std::chrono::milliseconds(250);
  FakeCli().ErrorTexts[3] = "TCP : Connection refused";
  FakeCli().ConnectResults = {3};
  Entries({"MW10: A"});
  RunSequence(ctx);
  const std::string refused =
      "SPS Not connected - the run's time budget of 250 ms was used up: TCP : Connection refused";
  EXPECT_EQ(os.Stdout, "# Error: Unit Connection: " + refused + "\r\n\r\n");
  EXPECT_EQ(TraceLines(), (TLines{"SNS Kelvarn Ver 3.2 / 18.01.22", "SNS Params: Plant1 Scan=All",
                                  "SNS IP=192.168.0.10,SPS=S7-300", "SPS Starting Connection...",
                                  "SPS Connection-Type: PG", "SPS Unit Connection --> " + refused,
                                  "SPS Ending Connection..."}));
  EXPECT_EQ(os.Pauses, std::vector<int>{250});

  // Connected as the budget ran out: the entries are not read.
  os = testing::TFakePlatform();
  ctx = TRunContext();
  SetUp();
  ctx.Dialect = dlContext;
  ctx.BudgetLimit = std::chrono::milliseconds(1500);
  ctx.RunStart = os.SteadyNow() - ctx.BudgetLimit;
  Entries({"MW10: A"});
  RunSequence(ctx);
  EXPECT_EQ(os.Stdout,
            "# Error: MW-Read: SPS Not read - the run's time budget of 1500 ms was used up (the "
            "controller answers too slowly)\r\n\r\n");
}

TEST_F(RunSequenceTest, ClockExceptionIsFatal) {
  Traced();
  FakeCli().ClockThrows = true;
  Entries({"MW10: A"});
  RunSequence(ctx);
  EXPECT_EQ(os.Stdout,
            "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>Error 1008: SPS Date/Time failed...</Text>"
            "\r\n\r\n</Prtg>\r\n");
  TLines trace = TraceLines();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "SPS Error 1008: SPS Date/Time failed...");
  EXPECT_EQ(trace.back(), "SPS Ending Connection...");
  EXPECT_EQ(FakeCli().Calls.back(), "Destroy");
  EXPECT_EQ(FakeCli().Calls[FakeCli().Calls.size() - 2], "Disconnect");
  EXPECT_TRUE(os.Pauses.empty());
}

TEST_F(RunSequenceTest, ClockFailureCodeKeepsZeroClock) {
  Traced();
  FakeCli().ClockResult = 0x21;
  RunSequence(ctx);
  EXPECT_EQ(TraceLines()[8], "PDU Date/Time: 30.12.99 00:00");
}

TEST_F(RunSequenceTest, LogoReadsNoClock) {
  Traced();
  ctx.PlcType = "LOGO!";
  RunSequence(ctx);
  for (const std::string& line : TraceLines())
    EXPECT_EQ(line.find("PDU Date/Time"), std::string::npos);
  EXPECT_EQ(std::count(FakeCli().Calls.begin(), FakeCli().Calls.end(), "GetPlcDateTime"), 0);
}

TEST_F(RunSequenceTest, MissingOrBadHeaderValuesAre1007) {
  for (auto mutate : std::vector<void (*)(TRunContext&)>{
           [](TRunContext& c) { c.RackText.clear(); }, [](TRunContext& c) { c.IpText.clear(); },
           [](TRunContext& c) { c.SlotText = "2 "; }, [](TRunContext& c) { c.RackText = "x"; }}) {
    SetUp();
    os = testing::TFakePlatform();
    ctx.Os = &os;
    ctx.Dialect = dlStatistic;
    mutate(ctx);
    RunSequence(ctx);
    EXPECT_EQ(os.Stdout, "Error 1007: Profile Parameters invalid...\r\n");
    EXPECT_TRUE(FakeCli().Calls.empty());
  }
}

TEST_F(RunSequenceTest, EntryDispatch) {
  const std::string output = RunBothModes([&] {
    FakeCli().Areas["E"] = std::vector<uint8_t>(16, 0x81);
    FakeCli().Areas["A"] = std::vector<uint8_t>(16, 0x02);
    FakeCli().Areas["DB5"] = std::vector<uint8_t>(16, 0x12);
    ctx.Dialect = dlContext;
    Entries({"EB1: a", "EX2.7: in", "AW4: b", "MD8: c", "DB5.DBB7: d", "DB5.DBD8: e", "DX1.1: f",
             "MX3.9: bad bit", "MW: no address", "DBx5.DBW2: not a block"});
  });
  TLines reads;
  for (const std::string& call : single_calls) {
    if (call.find("Read ") != std::string::npos) reads.push_back(call);
  }
  EXPECT_EQ(reads, (TLines{"EBRead 1 1", "EBRead 2 1", "ABRead 4 2", "MBRead 8 4", "DBRead 5 7 1",
                           "DBRead 5 8 4", "DBRead 5 1 1", "MBRead 3 1"}));
  EXPECT_NE(output.find("ConText.E2.7__in 1, <E2.7: in (State)>\r\n"), std::string::npos) << output;
  EXPECT_NE(output.find("# Error: MX-Read: Bit number must be 0 to 7 (MX3.9: bad bit)\r\n"),
            std::string::npos);
  EXPECT_NE(output.find("# Error: MW-Read: Invalid address (MW: no address)\r\n"),
            std::string::npos);
}

TEST_F(RunSequenceTest, ReadsAtMost1025Slots) {
  const std::string output = RunBothModes([&] {
    for (int i = 0; i < kEntrySlots; ++i) ctx.Entries[i] = "MB0: x";
    ctx.Dialect = dlContext;
  });
  EXPECT_EQ(std::count(single_calls.begin(), single_calls.end(), "MBRead 0 1"), 1025);
  EXPECT_EQ(ctx.ChannelCount, 1025);
  // Packed, the 1025 entries of one byte are one item of one request.
  EXPECT_EQ(std::count(FakeCli().Calls.begin(), FakeCli().Calls.end(), "ReadItems 1"), 1);
}

TEST(ShortenedParamsTest, Cuts) {
  struct TCase {
    std::string params;
    std::string shortened;
  } cases[] = {
      {"a.prf Scan=All", "a.prf Scan=All"},         {"a.prf Scan=All #5 (x)", "a.prf Scan=All"},
      {"a.prf (Par) Scan=All #5", "a.prf"},         {"(Par1) x", ""},
      {"Profiler.Prf Scan=All", "Plant1 Scan=All"}, {"Profiler.PrfX", "Plant1X"},
  };
  for (const TCase& c : cases) {
    TRunContext ctx;
    ctx.Params = c.params;
    ctx.ProfileName = "Plant1";
    EXPECT_EQ(ShortenedParams(ctx), c.shortened) << c.params;
  }
}

TEST(SummaryWordTest, Words) {
  EXPECT_EQ(SummaryWord("a.prf Values Input,"), "Values");
  EXPECT_EQ(SummaryWord("a.prf"), "a.prf");
  EXPECT_EQ(SummaryWord("a.prf  Values"), "");
  EXPECT_EQ(SummaryWord(std::string(120, 'w')), std::string(99, 'w'));
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// The Nagios dialect writes nothing while the run goes on and its whole document at the end, and
// a check command is never kept waiting by the pause at the end.
TEST_F(RunSequenceTest, NagiosDocumentAtTheEndWithoutPause) {
  ctx.Dialect = dlNagios;
  Entries({"MW10: Speed;rpm;Int crit=~:200", "MW63: B", "DB10.DBD4: Level;m;Real"});
  RunSequence(ctx);
  EXPECT_EQ(os.Stdout, "");
  EXPECT_TRUE(os.Pauses.empty());
  EXPECT_EQ(EndRun(ctx, TRunFacts()), 2);  // CRITICAL
  EXPECT_EQ(os.Stdout,
            "S7 CRITICAL - MW63: B - MW-Read: SPS CPU : Address out of range | "
            "'MW10: Speed'=300;;~:200;; 'DB10.DBD4: Level'=21.3;;;;\n"
            "MW63: B - MW-Read: SPS CPU : Address out of range\n"
            "CRITICAL: MW10: Speed = 300 rpm (crit=~:200)\n");
}

TEST_F(RunSequenceTest, NagiosFatalAndConnectionErrorsAreCritical) {
  ctx.Dialect = dlNagios;
  FakeCli().ClockThrows = true;
  Entries({"MW10: A"});
  RunSequence(ctx);
  EXPECT_EQ(EndRun(ctx, TRunFacts()), 2);  // CRITICAL
  EXPECT_EQ(os.Stdout,
            "S7 CRITICAL - Error 1008: SPS Date/Time failed...\n"
            "Error 1008: SPS Date/Time failed...\n");

  os = testing::TFakePlatform();
  ctx = TRunContext();
  SetUp();
  ctx.Dialect = dlNagios;
  FakeCli().ErrorTexts[3] = "TCP : Connection refused";
  FakeCli().ConnectResults = {3, 3};
  Entries({"MW10: A"});
  RunSequence(ctx);
  EXPECT_EQ(EndRun(ctx, TRunFacts()), 2);  // CRITICAL
  EXPECT_EQ(os.Stdout,
            "S7 CRITICAL - Unit Connection: SPS TCP : Connection refused\n"
            "Unit Connection: SPS TCP : Connection refused\n");
  // Only the wait before the second connection attempt.
  EXPECT_EQ(os.Pauses, std::vector<int>{2000});
}

}  // namespace
}  // namespace kelvarn
