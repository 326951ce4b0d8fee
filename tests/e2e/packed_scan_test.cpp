// The packed scan against the simulated controller: the same documents and traces as one read
// per entry, over generated plants with planted item errors, a controller that refuses requests
// of several items, a connection that breaks between requests, and the run's time budget.
#include <random>

#include "e2e/plant_fixture.h"

namespace kelvarn::e2e {
namespace {

class PackedScanTest : public TPlantTest {};

const TLines kTraced = {"Plant1.Prf", "Profiler.Prf", "Scan=All"};

// A profile entry line for a random address: every area, every width, bits, data blocks that
// exist and one that does not, area-D entries that name no block (they read the block of the
// data-block entry before them, block 0 before any), odd and overlapping addresses, addresses
// past an area's end.
std::string RandomEntry(std::mt19937& random, int index) {
  const char* const widths[] = {"B", "W", "D"};
  const char* const types[] = {"", ";u;Int", ";u;Bcd", ";u;DInt", ";u;Real"};
  const int near_end = static_cast<int>(random() % 20) == 0;
  const int32_t start =
      near_end ? 1018 + static_cast<int32_t>(random() % 10) : static_cast<int32_t>(random() % 160);
  const std::string name = ": e" + std::to_string(index) + types[random() % 5];
  const int area = static_cast<int>(random() % 6);
  if (random() % 20 == 0)
    return "* D" + std::string(widths[random() % 3]) + std::to_string(start) + name;
  if (random() % 8 == 0) {
    return "* " + std::string(1, "EAM"[random() % 3]) + "X" + std::to_string(start) + "." +
           std::to_string(random() % 8) + name;
  }
  const std::string width = widths[random() % 3];
  if (area >= 3) {
    const int db = area == 5 ? 11 : 1 + static_cast<int>(random() % 3);  // DB11 is missing
    return "* DB" + std::to_string(db) + ".DB" + width + std::to_string(start) + name;
  }
  return "* " + std::string(1, "EAM"[area]) + width + std::to_string(start) + name;
}

TEST_F(PackedScanTest, GeneratedPlantsReadAlikeInBothModes) {
  std::mt19937 random(20261215);
  const int pdus[] = {240, 480, 960};
  for (int round = 0; round < 8; ++round) {
    std::string config = "pdu " + std::to_string(pdus[round % 3]) + "\ndb 11 missing\n";
    // Controllers that keep 1 to 8 jobs in flight, the later rounds answering them out of order.
    const int grants[] = {3, 1, 8, 2};
    config += "parallel_jobs " + std::to_string(grants[round % 4]) + "\n";
    if (round >= 4) config += "out_of_order\n";
    // Item errors on bytes that entries read and on bytes between them.
    for (int k = 0; k < 4; ++k) {
      const char* const areas[] = {"E", "A", "M", "DB 1", "DB 2"};
      config += std::string("item_rc ") + areas[random() % 5] + " " +
                std::to_string(random() % 160) + " " + (k % 2 == 0 ? "0x05" : "0x03") + "\n";
    }
    std::string entries;
    const int count = 5 + static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) entries += RandomEntry(random, i) + "\r\n";
    Plant(config, entries, round % 2 == 0 ? "Xml" : "ConText");
    const TRunResult result = Run(kTraced);
    SCOPED_TRACE("round " + std::to_string(round) + "\n" + config + entries);
    EXPECT_FALSE(result.Stdout.empty());
    if (HasFailure()) return;
  }
}

TEST_F(PackedScanTest, ControllerThatRefusesSeveralItemsGetsOneEntryPerRequest) {
  Plant("single_item_reads\nset M 10 01 2C\n", "* MW10: a\r\n* MB40: b\r\n* EB0: c\r\n", "ConText");
  const TRunResult result = Run(kTraced);
  EXPECT_EQ(result.Stdout,
            "ConText.EB0__c 69, <EB0: c (Int)>\r\nConText.MW10__a 300, <MW10: a (Int)>\r\n"
            "ConText.MB40__b 117, <MB40: b (Int)>\r\n"
            "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n");
}

TEST_F(PackedScanTest, ConnectionThatBreaksBetweenRequests) {
  // 60 entries 40 bytes apart do not fit one request at PDU 240. Jobs: 1 setup, 2 clock, 3 the
  // first request; the connection closes when the second arrives. The entries of the first
  // request show their values; the first entry not answered shows the close, every later one
  // the closed connection.
  std::string entries;
  for (int i = 0; i < 60; ++i) entries += "* MB" + std::to_string(i * 16) + ": b\r\n";
  Plant("close_after 3\n", entries, "ConText");
  const TLines lines = Lines(Run(kTraced, 30, TMode::Packed).Stdout);
  ASSERT_EQ(lines.size(), 61u);
  size_t answered = 0;
  while (answered < 60 && lines[answered].substr(0, 8) == "ConText.") ++answered;
  EXPECT_GE(answered, 19u);
  ASSERT_LT(answered, 59u);
  EXPECT_EQ(lines[answered],
            "# Error: MB-Read: SPS TCP : Connection closed by the controller - check its "
            "connection resources");
  for (size_t i = answered + 1; i < 60; ++i) {
    EXPECT_EQ(lines[i].substr(0, 37), "# Error: MB-Read: SPS LIB : Not conne") << i;
  }
  EXPECT_EQ(lines[60], "");
}

// Controllers of other makes, gateways and old firmware that answer requests of several items
// wrongly, or set limits of their own: each fault, which only a request of several items meets,
// gives the document and trace of one read per entry (and of a controller without the fault).
// The plant needs several requests at PDU 240 and has odd-sized items and failing items. `jobs`
// is added to every controller: with jobs in flight, a fault fails the jobs beside the one it
// meets as well.
// A controller's imperfection, or the window of jobs it keeps in flight, as a line of its
// configuration.
struct TNamedConfig {
  const char* name;
  const char* config;
};

const TNamedConfig kJobWindows[] = {
    {"OneJob", ""},
    // Three jobs in flight, answered last first.
    {"ThreeJobsOutOfOrder", "parallel_jobs 3\nout_of_order\n"},
};

const TNamedConfig kImperfections[] = {
    {"CountPlus", "multi_item_reply count_plus"},
    {"CountMinus", "multi_item_reply count_minus"},
    {"Longer", "multi_item_reply longer"},
    {"Shorter", "multi_item_reply shorter"},
    {"NoFill", "multi_item_reply no_fill"},
    {"TransportSize", "multi_item_reply transport_size"},
    {"FailedWithSize", "multi_item_reply failed_with_size"},
    {"OverPdu", "multi_item_reply over_pdu"},
    {"OtherRef", "multi_item_reply other_ref"},
    {"Trailing", "multi_item_reply trailing"},
    {"Close", "multi_item_reply close"},
    {"Silence", "multi_item_reply silence"},
    {"GrantsMoreThanAsked", "grant_pdu 960"},
    {"SmallTpdu", "tpdu_size 128"},
    // Controllers that cap the items of a request: the requests are split in halves.
    {"FourItems", "max_items 4"},
    {"OneItem", "max_items 1"},
    // Every second item of a request of several fails; alone, each is served.
    {"AlternateItemsFail", "alternate_item_rc 0x05"},
    // A reply sent twice, and a confirm offering a TPDU larger than asked for.
    {"DuplicateReply", "duplicate_reply 4"},
    {"LargerTpdu", "tpdu_size 4096"},
    // Replies under another job's reference: with jobs in flight no answer of the window is
    // trusted (a lone job is answered as it is).
    {"SwappedRefs", "swap_refs"},
};

// Named in the test list by its name.
void PrintTo(const TNamedConfig& config, std::ostream* os) { *os << config.name; }

// A controller that answers imperfectly gives the document a perfect one gives, in both modes.
// Each pair of job window and imperfection is a test of its own, so that ctest runs them side by
// side: several wait on the library's timeouts.
class ImperfectControllerTest
    : public TPlantTest,
      public ::testing::WithParamInterface<std::tuple<TNamedConfig, TNamedConfig>> {};

TEST_P(ImperfectControllerTest, ReadsAsAPerfectOneInBothModes) {
  const auto& [window, imperfection] = GetParam();
  std::string entries =
      "* MB30: denied\r\n* EW3: e\r\n* AD5: a;u;DInt\r\n* DB1.DBB1: d1\r\n"
      "* DB2.DBW40: d2\r\n* DB11.DBB0: missing\r\n* MB1030: beyond\r\n";
  for (int i = 0; i < 30; ++i) {
    entries += "* MB" + std::to_string(i * 8) + ": m" + std::to_string(i) + "\r\n";
  }
  const std::string plant = std::string("item_rc M 30 0x03\ndb 11 missing\n") + window.config;
  Plant(plant, entries, "ConText");
  const std::string clean = Run(kTraced).Stdout;
  ASSERT_EQ(Lines(clean).size(), 38u) << clean;  // 37 entries; no summary after an error
  Plant(plant + imperfection.config + "\n", entries, "ConText");
  EXPECT_EQ(Run(kTraced).Stdout, clean);
}

INSTANTIATE_TEST_SUITE_P(Controllers, ImperfectControllerTest,
                         ::testing::Combine(::testing::ValuesIn(kJobWindows),
                                            ::testing::ValuesIn(kImperfections)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The plant of the defect that once showed another job's values as good: 42 words 40 bytes
// apart, two requests of the same shape at PDU 240 with two jobs in flight, answered under
// swapped references. Every value must be the controller's, in both modes.
TEST_F(PackedScanTest, SwappedReferencesNeverGiveAnotherJobsValues) {
  std::string entries;
  for (int i = 0; i < 42; ++i) {
    entries += "* MW" + std::to_string(40 * i) + ": m" + std::to_string(i) + ";;Int\r\n";
  }
  Plant("M 2048\nparallel_jobs 2\n", entries, "ConText");
  const std::string clean = Run(kTraced).Stdout;
  ASSERT_NE(clean.find("ConText.MW0__m0 19790, <MW0: m0 (#)>"), std::string::npos) << clean;
  Plant("M 2048\nparallel_jobs 2\nswap_refs\n", entries, "ConText");
  EXPECT_EQ(Run(kTraced).Stdout, clean);
}

// A controller that takes 20 items in a request (at PDU 480, where 39 would fit) is read packed:
// a byte of each of 40 data blocks (no two share an item) travels in two requests of 20, which
// the controller answers (jobs 3 and 4; it answers nothing after job 4, so a refused request and
// its halves would leave entries without an answer).
TEST_F(PackedScanTest, ControllerThatCapsAtTwentyItemsIsReadPacked) {
  std::string config = "pdu 480\nmax_items 20\n";
  std::string entries;
  for (int db = 1; db <= 40; ++db) {
    config += "db " + std::to_string(db) + " 16\n";
    entries += "* DB" + std::to_string(db) + ".DBB0: b\r\n";
  }
  Plant(config + "stop_after 4\n", entries, "ConText");
  const TRunResult result = Run(kTraced, 60, TMode::Packed);
  const TLines lines = Lines(result.Stdout);
  ASSERT_EQ(lines.size(), 42u) << result.Stdout;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(lines[i].substr(0, 10), "ConText.DB") << lines[i];
}

// A LOGO! connects by TSAPs: after a request of several items fails, the connection made again
// uses the same TSAPs, which the controller insists on.
TEST_F(PackedScanTest, ReconnectionKeepsTheTsaps) {
  std::string entries;
  for (int i = 0; i < 30; ++i) entries += "* MB" + std::to_string(i * 8) + ": m\r\n";
  Plant("local_tsap 01.00\nremote_tsap 02.00\nmulti_item_reply trailing\n", entries, "ConText",
        "LOGO!", "SPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\n");
  const TLines lines = Lines(Run(kTraced).Stdout);
  ASSERT_EQ(lines.size(), 32u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(lines[i].substr(0, 10), "ConText.MB") << lines[i];
}

// The connection closes on the first read job while the first entries in read order are ones the
// library refuses without sending anything (a negative start, data block 0): they keep their own
// errors, the entry in flight gets the close, and a later refused entry (a data block above
// 65535) its own error again.
TEST_F(PackedScanTest, EntriesRefusedUnsentKeepTheirErrorsWhenTheConnectionBreaks) {
  Plant("close_after 2\n", "* DB70000.DBB1: b\r\n* DB1.DBW4: d\r\n* DB0.DBW2: a\r\n* MB-1: c\r\n",
        "ConText");
  const std::string invalid =
      ": SPS LIB : Invalid argument - check start, size and data block number";
  EXPECT_EQ(Lines(Run(kTraced).Stdout),
            (TLines{"# Error: MB-Read" + invalid, "# Error: DW-Read" + invalid,
                    "# Error: DW-Read: SPS TCP : Connection closed by the controller - check its "
                    "connection resources",
                    "# Error: DB-Read" + invalid, ""}));
}

TEST_F(PackedScanTest, TimeBudgetEndsTheReadsInTime) {
  // Every reply 2.9 s late: connection, setup and clock take 8.7 s, then one entry per 2.9 s
  // until 40 s have passed; the rest are reported, and the run ends on its own before the
  // monitor's timeout of 60 s (the runner gives up at 58 s).
  std::string entries;
  for (int i = 0; i < 30; ++i) entries += "* MB" + std::to_string(i) + ": b\r\n";
  Plant("delay_ms 2900\n", entries, "ConText");
  const TRunResult result = RunIn(TMode::Single, kTraced, 58);
  const TLines lines = Lines(result.Stdout);
  ASSERT_EQ(lines.size(), 31u) << result.Stdout;
  int read = 0;
  while (read < 30 && lines[read].substr(0, 8) == "ConText.") ++read;
  EXPECT_GE(read, 8);
  EXPECT_LE(read, 12);
  for (int i = read; i < 30; ++i) {
    EXPECT_EQ(lines[i],
              "# Error: MB-Read: SPS Not read - the run's time budget of 40 s was used up (the "
              "controller answers too slowly)")
        << i;
  }
}

}  // namespace
}  // namespace kelvarn::e2e
