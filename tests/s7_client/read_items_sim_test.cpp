// Cli_ReadItems against the simulated controller: many items of several areas in one job, item
// errors beside good items, a job the controller refuses, and the calls refused before any byte
// is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "drovik.h"
#include "s7/src/client/errors.h"
#include "s7_client/client.h"
#include "s7_client/items.h"
#include "s7sim/memory.h"
#include "support/sim_process.h"

namespace kelvarn::testing {
namespace {

class ReadItemsTest : public ::testing::Test {
 protected:
  void Start(const std::string& config = "") {
    sim_ = std::make_unique<TSimProcess>(config);
    ASSERT_TRUE(sim_->Started()) << sim_->Error();
    ASSERT_EQ(Cli_ConnectTo(client_.Handle(), sim_->Address().c_str(), 0, 2), 0);
  }
  std::unique_ptr<TSimProcess> sim_;
  TClient client_;
};

TEST_F(ReadItemsTest, SeveralAreasAndOddSizesInOneJob) {
  Start();
  TItems items;
  items.Add(DROVIK_AREA_PE, 0, 0, 3);
  items.Add(DROVIK_AREA_PA, 0, 5, 1);
  items.Add(DROVIK_AREA_MK, 0, 100, 7);
  items.Add(DROVIK_AREA_DB, 1, 17, 2);
  items.Add(DROVIK_AREA_DB, 10, 1000, 5);
  items.Add(DROVIK_AREA_MK, 0, 1023, 1);
  items.Add(DROVIK_AREA_CT, 0, 5, 3);  // Z5..Z7
  items.Add(DROVIK_AREA_DB, 2, 9, 1);
  items.Add(DROVIK_AREA_TM, 0, 255, 1);  // the last timer
  ASSERT_EQ(Cli_ReadItems(client_.Handle(), items.Get(), items.Count()), 0);
  EXPECT_EQ(items.Results(), std::vector<int>(9, 0));
  for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(items.HoldsPattern(i)) << "item " << i;
}

TEST_F(ReadItemsTest, ItemErrorsInTheMiddleLeaveTheOtherItemsRead) {
  // Failed items answered as rc 00 00 00, or with a transport size and no data: the return code
  // decides either way, as in a single read.
  for (const char* spoil : {"", "multi_item_reply failed_with_size\n"}) {
    SCOPED_TRACE(spoil);
    Start(std::string("item_rc M 20 0x03\n") + spoil);
    TItems items;
    items.Add(DROVIK_AREA_MK, 0, 0, 3);
    items.Add(DROVIK_AREA_MK, 0, 20, 1);    // forced: access to the object not allowed
    items.Add(DROVIK_AREA_MK, 0, 1023, 2);  // beyond the 1024 flags
    items.Add(DROVIK_AREA_DB, 11, 0, 4);    // no such block
    items.Add(DROVIK_AREA_PE, 0, 21, 1);
    items.Add(DROVIK_AREA_CT, 0, 255, 2);  // past the last of the 256 counters
    ASSERT_EQ(Cli_ReadItems(client_.Handle(), items.Get(), items.Count()), 0);
    EXPECT_EQ(items.Results(),
              (std::vector<int>{0, drovik::kErrItemAccessDenied, drovik::kErrItemOutOfRange,
                                drovik::kErrItemObjectMissing, 0, drovik::kErrItemOutOfRange}));
    EXPECT_TRUE(items.HoldsPattern(0));
    EXPECT_TRUE(items.HoldsPattern(4));
    for (size_t i : {1, 2, 3, 5}) EXPECT_TRUE(items.Untouched(i)) << "item " << i;
    EXPECT_TRUE(client_.Connected());
  }
}

// A controller that misanswers every job of several items: each such job fails as a whole and
// closes the connection, with no buffer written; a job of one item on the same connection is
// read before.
TEST_F(ReadItemsTest, MisansweredJobsOfSeveralItemsFailWholeAndClose) {
  struct Case {
    const char* kind;
    int code;
  } cases[] = {
      {"count_plus", drovik::kErrProtocol},     {"count_minus", drovik::kErrProtocol},
      {"longer", drovik::kErrProtocol},         {"shorter", drovik::kErrProtocol},
      {"no_fill", drovik::kErrProtocol},        {"transport_size", drovik::kErrProtocol},
      {"other_ref", drovik::kErrProtocol},      {"trailing", drovik::kErrProtocol},
      {"over_pdu", drovik::kErrIsoFrame},       {"close", drovik::kErrTcpClosed},
      {"silence", drovik::kErrTcpReplyTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Start(std::string("multi_item_reply ") + c.kind + "\n");
    TItems one;
    one.Add(DROVIK_AREA_MK, 0, 0, 3);
    ASSERT_EQ(Cli_ReadItems(client_.Handle(), one.Get(), 1), 0);
    EXPECT_TRUE(one.HoldsPattern(0));
    TItems items;
    items.Add(DROVIK_AREA_MK, 0, 0, 3);  // odd, so that a fill byte follows
    items.Add(DROVIK_AREA_DB, 1, 7, 2);
    EXPECT_EQ(Cli_ReadItems(client_.Handle(), items.Get(), items.Count()), c.code);
    EXPECT_EQ(items.Results(), std::vector<int>(2, c.code));
    EXPECT_TRUE(items.Untouched(0) && items.Untouched(1));
    EXPECT_FALSE(client_.Connected());
  }
}

// A controller that grants more than the client asked for: the client keeps to its own 480.
TEST_F(ReadItemsTest, GrantAboveTheWishIsHeldToTheWish) {
  Start("grant_pdu 960\n");
  int32_t requested = 0, negotiated = 0;
  ASSERT_EQ(Cli_GetPduLength(client_.Handle(), &requested, &negotiated), 0);
  EXPECT_EQ(requested, 480);
  EXPECT_EQ(negotiated, 960);
  TItems fits;  // 14 + 4 + 462 = 480
  fits.Add(DROVIK_AREA_DB, 3, 0, 462);
  ASSERT_EQ(Cli_ReadItems(client_.Handle(), fits.Get(), 1), 0);
  EXPECT_TRUE(fits.HoldsPattern(0));
  TItems too_large;
  too_large.Add(DROVIK_AREA_DB, 3, 0, 463);
  EXPECT_EQ(Cli_ReadItems(client_.Handle(), too_large.Get(), 1), drovik::kErrInvalidArgument);
  EXPECT_TRUE(client_.Connected());
}

// A controller that confirms a TPDU size of 128 and closes the connection on a longer TPDU: a
// request of 39 items (480 bytes) goes out in segments of at most 128 bytes and is answered.
TEST_F(ReadItemsTest, RequestsLongerThanTheConfirmedTpduGoOutInSegments) {
  Start("pdu 480\ntpdu_size 128\n");
  TItems items;
  for (int i = 0; i < 39; ++i) items.Add(DROVIK_AREA_DB, 1 + i % 10, i * 3, 1 + i % 4);
  ASSERT_EQ(Cli_ReadItems(client_.Handle(), items.Get(), items.Count()), 0);
  for (int i = 0; i < items.Count(); ++i) EXPECT_TRUE(items.HoldsPattern(i)) << i;
  EXPECT_TRUE(client_.Connected());
}

TEST_F(ReadItemsTest, AccessDeniedFailsTheWholeJobAndKeepsTheConnection) {
  Start("access_denied\n");
  TItems items;
  items.Add(DROVIK_AREA_MK, 0, 0, 3);
  items.Add(DROVIK_AREA_DB, 1, 0, 4);
  EXPECT_EQ(Cli_ReadItems(client_.Handle(), items.Get(), items.Count()),
            drovik::kErrCpuAccessDenied);
  EXPECT_EQ(items.Results(), std::vector<int>(2, drovik::kErrCpuAccessDenied));
  EXPECT_TRUE(items.Untouched(0) && items.Untouched(1));
  EXPECT_TRUE(client_.Connected());
}

TEST_F(ReadItemsTest, MalformedReplyFailsTheJobAndClosesTheConnection) {
  for (const char* config : {"malformed_reply 2\n", "wrong_pdu_ref 2\n"}) {
    Start(config);
    TItems items;
    items.Add(DROVIK_AREA_MK, 0, 0, 3);
    items.Add(DROVIK_AREA_MK, 0, 7, 2);
    EXPECT_EQ(Cli_ReadItems(client_.Handle(), items.Get(), items.Count()), drovik::kErrProtocol)
        << config;
    EXPECT_EQ(items.Results(), std::vector<int>(2, drovik::kErrProtocol));
    EXPECT_TRUE(items.Untouched(0) && items.Untouched(1));
    EXPECT_FALSE(client_.Connected());
  }
}

// Jobs that break the rules or do not fit a PDU of 240 are refused before anything is sent: the
// controller here never answers a job after the setup, so a sent job would cost the 3 s reply
// timeout and the connection.
TEST_F(ReadItemsTest, JobsThatDoNotFitOrBreakTheRulesAreRefusedUnsent) {
  Start("stop_after 1\n");
  auto items_of_sizes = [](std::vector<int> sizes) {
    TItems items;
    for (int size : sizes) items.Add(DROVIK_AREA_MK, 0, 0, size);
    return items;
  };
  struct Case {
    const char* what;
    TItems items;
  } cases[] = {
      {"20 items: 12 + 12 * 20 > 240", items_of_sizes(std::vector<int>(20, 1))},
      {"65 items", items_of_sizes(std::vector<int>(65, 1))},
      {"one item of 223 bytes: 14 + 4 + 223 > 240", items_of_sizes({223})},
      {"111 and 107 bytes: the fill byte makes it 241", items_of_sizes({111, 107})},
      {"size 0", items_of_sizes({4, 0})},
      {"112 counters: 14 + 4 + 2 * 112 > 240",
       [] {
         TItems counters;
         counters.Add(DROVIK_AREA_CT, 0, 0, 112);
         return counters;
       }()},
  };
  auto start = std::chrono::steady_clock::now();
  for (Case& c : cases) {
    EXPECT_EQ(Cli_ReadItems(client_.Handle(), c.items.Get(), c.items.Count()),
              drovik::kErrInvalidArgument)
        << c.what;
    EXPECT_EQ(c.items.Results(), std::vector<int>(c.items.Count(), drovik::kErrInvalidArgument))
        << c.what;
  }
  TItems bad;
  bad.Add(0x85, 0, 0, 1);            // no such area
  bad.Add(DROVIK_AREA_DB, 0, 0, 1);  // data block 0
  bad.Add(DROVIK_AREA_MK, 0, -1, 1);
  bad.Add(DROVIK_AREA_PE, 0, 0x1FFFFF, 2);
  bad.Add(DROVIK_AREA_TM, 0, 65535, 2);  // numbers end at 65535
  bad.Add(DROVIK_AREA_CT, 0, -1, 1);
  for (int i = 0; i < bad.Count(); ++i) {
    EXPECT_EQ(Cli_ReadItems(client_.Handle(), bad.Get() + i, 1), drovik::kErrInvalidArgument)
        << "item " << i;
  }
  TItems no_buffer;
  no_buffer.Add(DROVIK_AREA_MK, 0, 0, 1);
  DrovikReadItem* without = no_buffer.Get();
  without->Buffer = nullptr;
  EXPECT_EQ(Cli_ReadItems(client_.Handle(), without, 1), drovik::kErrInvalidArgument);
  EXPECT_EQ(Cli_ReadItems(client_.Handle(), nullptr, 1), drovik::kErrInvalidArgument);
  EXPECT_EQ(Cli_ReadItems(client_.Handle(), bad.Get(), 0), drovik::kErrInvalidArgument);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(client_.Connected());
}

TEST_F(ReadItemsTest, JobsThatJustFitAreRead) {
  Start();
  // Items of one area and these sizes (bytes, or counters of 2 bytes each).
  auto items_of = [](int area, std::vector<int> sizes) {
    TItems items;
    for (size_t i = 0; i < sizes.size(); ++i) {
      items.Add(area, area == DROVIK_AREA_DB ? 2 : 0, static_cast<int>(i) * 7, sizes[i]);
    }
    return items;
  };
  // 19 items fill the request exactly (12 + 12 * 19 = 240); 111 + 106 bytes with one fill byte
  // fill the reply exactly (14 + 116 + 110 = 240), as does one item of 222 bytes, and one of 111
  // counters.
  for (TItems items :
       {items_of(DROVIK_AREA_DB, std::vector<int>(19, 1)), items_of(DROVIK_AREA_DB, {111, 106}),
        items_of(DROVIK_AREA_DB, {222}), items_of(DROVIK_AREA_CT, {111})}) {
    ASSERT_EQ(Cli_ReadItems(client_.Handle(), items.Get(), items.Count()), 0) << items.Count();
    for (int i = 0; i < items.Count(); ++i) {
      EXPECT_EQ(items[i].Result, 0);
      EXPECT_TRUE(items.HoldsPattern(i)) << i;
    }
  }
}

TEST(ReadItemsWithoutConnectionTest, NotConnectedOrNoClient) {
  TClient client;
  TItems items;
  items.Add(DROVIK_AREA_MK, 0, 0, 2);
  EXPECT_EQ(Cli_ReadItems(client.Handle(), items.Get(), 1), drovik::kErrNotConnected);
  EXPECT_EQ(items[0].Result, drovik::kErrNotConnected);
  EXPECT_TRUE(items.Untouched(0));
  EXPECT_EQ(Cli_ReadItems(0, items.Get(), 1), drovik::kErrNoClient);
  EXPECT_EQ(items[0].Result, drovik::kErrNoClient);
}

}  // namespace
}  // namespace kelvarn::testing
