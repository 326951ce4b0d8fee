#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "common/run_budget.h"
#include "plc/entry_scan.h"
#include "plc/s7client.h"
#include "run/run_sequence.h"
#include "support/fake_cli.h"
#include "support/test_run.h"

namespace kelvarn {
namespace {

using testing::FakeCli;
using TLines = std::vector<std::string>;

constexpr int kOutOfRange = 0x50;
constexpr int kAccessDenied = 0x8104;
constexpr int kTimeout = 0x105;

// One scan of the entries in a traced run against the scripted library; what it wrote.
struct TScanOutput {
  std::string Document;
  std::string Trace;
  TLines Calls;
};

TScanOutput Scan(const TLines& slots, TReadMode mode, const std::function<void()>& script,
                 const std::function<void(TRunContext&)>& arrange = nullptr,
                 const TDecodeContext& context = TDecodeContext()) {
  testing::ResetFakeCli();
  FakeCli().ErrorTexts = {{kOutOfRange, "CPU : Address out of range"},
                          {kAccessDenied, "CPU : Access denied"},
                          {kTimeout, "TCP : Reply timed out"}};
  FakeCli().Areas["M"] = std::vector<uint8_t>(32, 0);
  for (int i = 0; i < 32; ++i) FakeCli().Areas["M"][i] = static_cast<uint8_t>(i);
  FakeCli().Areas["DB3"] = {0x41, 0xAA, 0x66, 0x66, 0x12, 0x34};
  FakeCli().ReadFailure = kOutOfRange;
  script();

  testing::TTestRun run(dlContext);
  TRunContext& ctx = run.ctx;
  EXPECT_TRUE(run.Traced());
  if (arrange) arrange(ctx);
  ClearEntries(&ctx.Entries);
  for (size_t i = 0; i < slots.size(); ++i) ctx.Entries[i] = slots[i];
  TS7Client client;
  ctx.Client = &client;
  EXPECT_EQ(client.ConnectTo("192.168.0.10", 0, 2), 0);
  FakeCli().Calls.clear();
  ReadEntries(ctx, mode, context);
  ctx.Client = nullptr;
  CloseTraceFile(ctx);
  return {run.os.Stdout, run.TraceText(), FakeCli().Calls};
}

// Runs both modes; the document and the trace must be the same. Gives the packed run.
TScanOutput ExpectSameInBothModes(const TLines& slots, const std::function<void()>& script,
                                  const TDecodeContext& context = TDecodeContext()) {
  const TScanOutput single = Scan(slots, TReadMode::Single, script, nullptr, context);
  const TScanOutput packed = Scan(slots, TReadMode::Packed, script, nullptr, context);
  EXPECT_EQ(packed.Document, single.Document);
  EXPECT_EQ(packed.Trace, single.Trace);
  return packed;
}

TLines Reads(const TLines& calls) {
  TLines reads;
  for (const std::string& call : calls) {
    if (call.find("Read") != std::string::npos) reads.push_back(call);
  }
  return reads;
}

const TLines kPlant = {"MW10: a",     "MB13: b",       "MD20: c",       "DB3.DBD0: r;u;Real",
                       "DB3.DBW4: w", "MQ2: no width", "MW: no address"};

TEST(EntryScanTest, OneRequestForThePlant) {
  const TScanOutput packed = ExpectSameInBothModes(kPlant, [] {});
  EXPECT_EQ(Reads(packed.Calls), (TLines{"ReadItems 2"}));
  EXPECT_NE(packed.Document.find("ConText.DB3.DBD0__r 21.299, <DB3.DBD0: r (u)>"),
            std::string::npos)
      << packed.Document;
  EXPECT_NE(packed.Document.find("# Error: MW-Read: Invalid address (MW: no address)"),
            std::string::npos);
}

TEST(EntryScanTest, FailedRangeIsReadAgainEntryByEntry) {
  // Byte 12 lies between MW10 and MB13: only the shared range fails for it, no entry does.
  const TScanOutput packed =
      ExpectSameInBothModes(kPlant, [] { FakeCli().ReadResults["M:12"] = kOutOfRange; });
  EXPECT_EQ(Reads(packed.Calls),
            (TLines{"ReadItems 2", "MBRead 10 2", "MBRead 13 1", "MBRead 20 4"}));
  EXPECT_EQ(packed.Document.find("out of range"), std::string::npos) << packed.Document;
}

TEST(EntryScanTest, EntryErrorsStayWithTheirEntries) {
  const TScanOutput packed =
      ExpectSameInBothModes(kPlant, [] { FakeCli().ReadResults["M:13"] = kOutOfRange; });
  EXPECT_NE(packed.Document.find("# Error: MB-Read: SPS CPU : Address out of range"),
            std::string::npos)
      << packed.Document;
}

// A controller that refuses a request of several items gets them in requests of half as many;
// one that refuses a request of one item gets one entry per request from then on.
TEST(EntryScanTest, RefusedRequestsAreSplitBeforeSingleReads) {
  const TScanOutput halves =
      ExpectSameInBothModes(kPlant, [] { FakeCli().ReadItemsResults = {kAccessDenied}; });
  EXPECT_EQ(Reads(halves.Calls), (TLines{"ReadItems 2", "ReadItems 1", "ReadItems 1"}));
  const TScanOutput singles = ExpectSameInBothModes(kPlant, [] {
    FakeCli().ReadItemsResults = {kAccessDenied, kAccessDenied};
  });
  EXPECT_EQ(Reads(singles.Calls),
            (TLines{"ReadItems 2", "ReadItems 1", "MBRead 10 2", "MBRead 13 1", "MBRead 20 4",
                    "DBRead 3 0 4", "DBRead 3 4 2"}));
}

// An item of one entry that fails beside other items is read again on its own before its error
// is shown: some controllers answer an item in a request of several wrongly.
TEST(EntryScanTest, FailedItemBesideOthersIsReadAgainAlone) {
  const TLines plant = {"MW10: a", "DB3.DBW4: w"};
  const TScanOutput packed =
      ExpectSameInBothModes(plant, [] { FakeCli().ReadResults["M:10"] = kOutOfRange; });
  EXPECT_EQ(Reads(packed.Calls), (TLines{"ReadItems 2", "MBRead 10 2"}));
  EXPECT_NE(packed.Document.find("# Error: MW-Read: SPS CPU : Address out of range"),
            std::string::npos)
      << packed.Document;
}

// A request of several entries that breaks the connection: connected again with the run's
// parameters (the library's Cli_Connect), every entry is read on its own, the document and the
// trace are those of one read per entry, and the reconnection is the only extra call.
TEST(EntryScanTest, BrokenRequestOfSeveralEntriesReconnectsAndReadsEachEntry) {
  const TScanOutput single = Scan(kPlant, TReadMode::Single, [] {});
  const TScanOutput packed = Scan(kPlant, TReadMode::Packed, [] {
    FakeCli().ReadItemsResults = {kTimeout};
    FakeCli().ConnectedFlags = {1, 0};  // before the request, after it
  });
  EXPECT_EQ(packed.Document, single.Document);
  EXPECT_EQ(packed.Trace, single.Trace);
  EXPECT_EQ(Reads(packed.Calls), (TLines{"ReadItems 2", "MBRead 10 2", "MBRead 13 1", "MBRead 20 4",
                                         "DBRead 3 0 4", "DBRead 3 4 2"}));
  EXPECT_EQ(std::count(packed.Calls.begin(), packed.Calls.end(), "Connect"), 1);
}

// When the connection cannot be had again, the first entry not answered takes the failure and
// the later ones say that connecting again failed, and why.
TEST(EntryScanTest, BrokenConnectionFailsTheFirstUnansweredEntry) {
  const TScanOutput packed = Scan(kPlant, TReadMode::Packed, [] {
    FakeCli().ReadItemsResults = {kTimeout};
    FakeCli().ConnectResults = {0, kAccessDenied};  // the run's connection, then the one again
    FakeCli().ConnectedFlags = {1, 0};
  });
  EXPECT_EQ(Reads(packed.Calls), (TLines{"ReadItems 2"}));
  EXPECT_EQ(std::count(packed.Calls.begin(), packed.Calls.end(), "Connect"), 1);
  const std::string later =
      "SPS Not read - the connection broke and connecting again failed: CPU : Access denied";
  EXPECT_NE(packed.Document.find("# Error: MW-Read: SPS TCP : Reply timed out\r\n"
                                 "# Error: MB-Read: " +
                                 later + "\r\n# Error: MD-Read: " + later),
            std::string::npos)
      << packed.Document;
}

// A connection already lost before the first request (the clock read's failure, say) is not
// made again: one read per entry would find it lost too.
TEST(EntryScanTest, ConnectionLostBeforeTheRequestIsNotMadeAgain) {
  const TScanOutput packed = Scan(kPlant, TReadMode::Packed, [] {
    FakeCli().ReadItemsResults = {2};
    FakeCli().ConnectedFlags = {0, 0};
    FakeCli().ReadFailure = 2;
    FakeCli().ErrorTexts[2] = "CLI : Not connected";
  });
  EXPECT_EQ(std::count(packed.Calls.begin(), packed.Calls.end(), "Connect"), 0);
  EXPECT_NE(packed.Document.find("# Error: MW-Read: SPS CLI : Not connected\r\n"),
            std::string::npos)
      << packed.Document;
}

// Requests in windows of the granted parallel jobs: at PDU 30 each range of the plant is a
// request of its own (M 10..13, M 20..23, DB3 0..5). Whatever fails in a window, the document and
// the trace are those of one read per entry.
struct TWindowCase {
  const char* Name;
  int32_t ParallelJobs;
  std::deque<int> JobResults;
  std::deque<int32_t> ConnectedFlags;  // before the window, after it when a job failed
  TLines Reads;
  int Connects;
};

TEST(EntryScanTest, RequestsGoOutInWindowsOfTheGrantedJobs) {
  const TWindowCase cases[] = {
      {"one window of three", 3, {}, {}, {"ReadJobs 1 1 1"}, 0},
      {"windows of two, the last one alone", 2, {}, {}, {"ReadJobs 1 1", "ReadItems 1"}, 0},
      // A request of one entry that broke the connection beside another is no entry's own read.
      {"broken beside another",
       2,
       {0, kTimeout},
       {1, 0},
       {"ReadJobs 1 1", "MBRead 20 4", "DBRead 3 0 4", "DBRead 3 4 2"},
       1},
      // A refusal while the connection stands: the answers after it in the window are not used.
      {"refused in a window",
       3,
       {kAccessDenied, 0, 0},
       {1, 1},
       {"ReadJobs 1 1 1", "MBRead 10 2", "MBRead 13 1", "MBRead 20 4", "DBRead 3 0 4",
        "DBRead 3 4 2"},
       0},
  };
  for (const TWindowCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto script = [&c] {
      FakeCli().PduNegotiated = 30;
      FakeCli().ParallelJobs = c.ParallelJobs;
      FakeCli().ReadItemsResults = c.JobResults;
      FakeCli().ConnectedFlags = c.ConnectedFlags;
    };
    const TScanOutput single = Scan(kPlant, TReadMode::Single, script);
    const TScanOutput packed = Scan(kPlant, TReadMode::Packed, script);
    EXPECT_EQ(packed.Document, single.Document);
    EXPECT_EQ(packed.Trace, single.Trace);
    EXPECT_EQ(Reads(packed.Calls), c.Reads);
    EXPECT_EQ(std::count(packed.Calls.begin(), packed.Calls.end(), "Connect"), c.Connects);
  }
}

// A break late in the run: the new connection may wait only for what is left of the budget.
TEST(EntryScanTest, ReconnectWaitsOnlyForWhatIsLeftOfTheBudget) {
  const TScanOutput packed = Scan(
      kPlant, TReadMode::Packed,
      [] {
        FakeCli().ReadItemsResults = {kTimeout};
        FakeCli().ConnectedFlags = {1, 0};
      },
      [](TRunContext& ctx) {
        ctx.RunStart = ctx.Os->SteadyNow() - std::chrono::milliseconds(37800);
      });
  TLines around;
  for (const std::string& call : packed.Calls) {
    if (call.starts_with("SetDeadline") || call == "Connect") around.push_back(call);
  }
  EXPECT_EQ(around, (TLines{"SetDeadline 2200", "Connect", "SetDeadline -1"}));
}

// Counters and timers travel as items of their own areas, or by CTRead and TMRead one at a time;
// a type of its own width reads its bytes; bytes that form no value, and ages without a clock,
// are errors of their entries, after their dump. Both modes give the same document and trace.
TEST(EntryScanTest, CountersTimersAndAgesInBothModes) {
  const TLines slots = {"Z5: parts;pcs",
                        "C6: rejects",
                        "T3: dwell;s",
                        "DB4.DBB0: beat;s;DTL",
                        "DB4.DBB12: name;;String[4]",
                        "DB4.DBB18: start;s;DT",
                        "T65536: beyond"};
  const auto script = [] {
    FakeCli().Areas["Z"] = std::vector<uint8_t>(16, 0);
    FakeCli().Areas["Z"][10] = 0x00;
    FakeCli().Areas["Z"][11] = 0x42;                        // Z5 counts 42
    FakeCli().Areas["Z"][12] = 0x0A;                        // C6: no BCD count
    FakeCli().Areas["T"] = {0, 0, 0, 0, 0, 0, 0x21, 0x20};  // T3 runs 120 s
    FakeCli().Areas["DB4"] = {0x07, 0xE6, 0x01, 0x12, 0x03, 0x08, 0x05, 0x04, 0x0E,
                              0xE6, 0xB2, 0x80, 0x04, 0x02, 'o',  'k',  0,    0,
                              0x22, 0x13, 0x18, 0x08, 0x04, 0x09, 0x00, 0x03};
  };
  const TDecodeContext clock = ClockReadContext(0, 44579.0 + 29109.0 / 86400.0);
  const TScanOutput packed = ExpectSameInBothModes(slots, script, clock);
  EXPECT_EQ(Reads(packed.Calls), (TLines{"ReadItems 3"}));
  EXPECT_EQ(packed.Document,
            "ConText.Z5__parts 42, <Z5: parts (pcs)>\r\n"
            "# Error: C-Read: Counter holds no valid value: 0A 00 is no count of three BCD digits "
            "(C6: rejects)\r\n"
            "ConText.T3__dwell 120, <T3: dwell (s)>\r\n"
            "ConText.DB4.DBB0__beat 4.75, <DB4.DBB0: beat (s)>\r\n"
            "# Error: DB-Read: DT holds no valid date or time: month 13 (DB4.DBB18: start)\r\n"
            "# Error: T-Read: Invalid address (T65536: beyond)\r\n");
  EXPECT_NE(packed.Trace.find("Get C: Start=6, Items=1, Size=2\r\n08:05:09 DMP 0A 00  .. .."),
            std::string::npos)
      << packed.Trace;
  EXPECT_NE(packed.Trace.find("Get DBase=4,DB: Start=0, Items=12, Size=12\r\n"), std::string::npos)
      << packed.Trace;
  EXPECT_NE(packed.Trace.find("Get DBase=4,DB: Start=12, Items=6, Size=6\r\n"), std::string::npos)
      << packed.Trace;
  const TScanOutput single = Scan(slots, TReadMode::Single, script, nullptr, clock);
  EXPECT_EQ(Reads(single.Calls), (TLines{"CTRead 5 1", "CTRead 6 1", "TMRead 3 1", "DBRead 4 0 12",
                                         "DBRead 4 12 6", "DBRead 4 18 8"}));

  // Without the clock an age is an error that says why; the other entries are as they were.
  const TScanOutput logo = ExpectSameInBothModes(slots, script, NoClockContext());
  EXPECT_NE(logo.Document.find("# Error: DB-Read: No controller clock for the age of DTL: a LOGO! "
                               "has none (DB4.DBB0: beat)\r\n"),
            std::string::npos)
      << logo.Document;
  const TScanOutput unread = ExpectSameInBothModes(slots, script, TDecodeContext());
  EXPECT_NE(unread.Document.find("# Error: DB-Read: No controller clock for the age of DTL: the "
                                 "controller clock could not be read (DB4.DBB0: beat)\r\n"),
            std::string::npos)
      << unread.Document;
  EXPECT_NE(unread.Document.find("ConText.Z5__parts 42"), std::string::npos);
}

TEST(EntryScanTest, NoExchangeOnceTheBudgetIsUsedUp) {
  for (TReadMode mode : {TReadMode::Single, TReadMode::Packed}) {
    const TScanOutput out = Scan(
        kPlant, mode, [] {},
        [](TRunContext& ctx) { ctx.RunStart = ctx.Os->SteadyNow() - kRunBudget; });
    EXPECT_TRUE(Reads(out.Calls).empty());
    EXPECT_NE(out.Document.find(std::string("# Error: MW-Read: ") + kBudgetUsedUpText),
              std::string::npos)
        << out.Document;
    EXPECT_NE(out.Trace.find(std::string(" Get MW: Start=10, Items=2, Size=2\r\n08:05:09 SPS "
                                         "MW-Read --> ") +
                             kBudgetUsedUpText),
              std::string::npos)
        << out.Trace;
  }
}

}  // namespace
}  // namespace kelvarn
