#include "plc/scan_plan.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "profile/entry_spec_parser.h"

namespace kelvarn {
namespace {

std::vector<TEntrySpec> Parse(const std::vector<std::string>& slots) {
  std::vector<TEntrySpec> entries;
  TAddressCarry carry;
  for (const std::string& slot : slots) entries.push_back(ParseEntrySpec(slot, &carry));
  return entries;
}

// Every entry that is read appears exactly once, in a range of its own area and block that holds
// all its bytes; every request and its reply fit the PDU.
void ExpectSoundPlan(const std::vector<TEntrySpec>& entries, const TScanPlan& plan,
                     int32_t pdu, int max_items = kMaxItemsPerRequest) {
  std::multiset<int> seen(plan.SingleReads.begin(), plan.SingleReads.end());
  for (const TPlanRequest& request : plan.Requests) {
    ASSERT_FALSE(request.Ranges.empty());
    std::vector<int32_t> sizes;
    for (const TPlanRange& range : request.Ranges) {
      sizes.push_back(range.Size);
      EXPECT_LE(range.Size, pdu - 18);
      for (int index : range.Entries) {
        const TEntrySpec& entry = entries[index];
        seen.insert(index);
        EXPECT_EQ(entry.Area, range.Area);
        if (entry.Area == 'D') {
          EXPECT_EQ(entry.DbNumber, range.DbNumber);
        }
        EXPECT_GE(entry.Start, range.Start);
        EXPECT_LE(entry.Start + entry.Bytes, range.Start + range.Size);
      }
    }
    EXPECT_LE(static_cast<int>(sizes.size()), max_items);
    EXPECT_LE(ReadRequestBytes(static_cast<int>(sizes.size())), pdu);
    EXPECT_LE(ReadReplyBytes(sizes), pdu);
  }
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    EXPECT_EQ(seen.count(i), entries[i].IsRead() ? 1u : 0u) << entries[i].OriginalText;
  }
}

TEST(ScanPlanTest, RequestAndReplySizes) {
  EXPECT_EQ(ReadRequestBytes(1), 24);
  EXPECT_EQ(ReadRequestBytes(19), 240);
  EXPECT_EQ(ReadReplyBytes({222}), 240);
  // A fill byte follows every odd-length item but the last.
  EXPECT_EQ(ReadReplyBytes({1, 1}), 14 + 6 + 5);
  EXPECT_EQ(ReadReplyBytes({1, 2, 3}), 14 + 6 + 6 + 7);
}

TEST(ScanPlanTest, NeighboursShareARangeAndAreasDoNot) {
  const auto entries = Parse({"EB0: a", "MW10: b", "MW12: c", "MD11: overlap", "MB14: d",
                              "DB1.DBW0: e", "DB2.DBW0: f", "DW2: block 2 carried"});
  const TScanPlan plan = PlanScan(entries, 240);
  ExpectSoundPlan(entries, plan, 240);
  ASSERT_EQ(plan.Requests.size(), 1u);
  const auto& ranges = plan.Requests[0].Ranges;
  ASSERT_EQ(ranges.size(), 4u);
  EXPECT_EQ(ranges[0].Area, 'E');
  EXPECT_EQ(ranges[1].Area, 'M');
  EXPECT_EQ(ranges[1].Start, 10);
  EXPECT_EQ(ranges[1].Size, 5);
  EXPECT_EQ(ranges[1].Entries, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ranges[2].DbNumber, 1);
  EXPECT_EQ(ranges[3].DbNumber, 2);
  EXPECT_EQ(ranges[3].Size, 4);
}

// Bits of one byte of a data block cost that one byte: they share one range with each other
// and with their block's neighbours, never with another block's byte of the same address.
TEST(ScanPlanTest, BitsOfADataBlockShareTheirByte) {
  const auto entries = Parse({"DB1.DBX10.0: a", "DB1.DBX10.3: b", "DB1.DBX10.7: c",
                              "DB2.DBX10.0: other block", "DB1.DBB11: d"});
  const TScanPlan plan = PlanScan(entries, 240);
  ExpectSoundPlan(entries, plan, 240);
  ASSERT_EQ(plan.Requests.size(), 1u);
  const std::vector<TPlanRange>& ranges = plan.Requests[0].Ranges;
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].DbNumber, 1);
  EXPECT_EQ(ranges[0].Start, 10);
  EXPECT_EQ(ranges[0].Size, 2);
  EXPECT_EQ(ranges[0].Entries, (std::vector<int>{0, 1, 2, 4}));
  EXPECT_EQ(ranges[1].DbNumber, 2);
  EXPECT_EQ(ranges[1].Size, 1);
  // Alone, three bits of one byte are one item of one byte.
  const auto bits = Parse({"DB1.DBX10.0: a", "DB1.DBX10.3: b", "DB1.DBX10.7: c"});
  const TScanPlan bits_plan = PlanScan(bits, 240);
  ASSERT_EQ(bits_plan.Requests.size(), 1u);
  ASSERT_EQ(bits_plan.Requests[0].Ranges.size(), 1u);
  EXPECT_EQ(bits_plan.Requests[0].Ranges[0].Size, 1);
}

TEST(ScanPlanTest, EntriesNoItemCanNameAreReadAlone) {
  const auto entries =
      Parse({"MW-4: negative", "MB2097151: last byte", "MW2097151: past the end", "MB1: fine",
             "MQ1: no width", "MW: invalid", "DW2: block 0, before any data block",
             "DB65535.DBB0: last block", "DB65536.DBB0: past the last block"});
  const TScanPlan plan = PlanScan(entries, 240);
  ExpectSoundPlan(entries, plan, 240);
  EXPECT_EQ(plan.SingleReads, (std::vector<int>{0, 2, 6, 8}));
}

// Random plants of every area, width and gap, for the PDUs controllers grant.
TEST(ScanPlanTest, RandomPlantsFitEveryPdu) {
  std::mt19937 random(7);
  const char* const widths[] = {"B", "W", "D"};
  for (int32_t pdu : {64, 240, 480, 960}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<std::string> slots;
      const int count = 1 + static_cast<int>(random() % 1025);
      int32_t address = 0;
      for (int i = 0; i < count; ++i) {
        address += static_cast<int32_t>(random() % 12);
        const std::string width = widths[random() % 3];
        const int area = static_cast<int>(random() % 5);
        const std::string where = std::to_string(address);
        if (area == 4) {
          slots.push_back("DB" + std::to_string(1 + random() % 3) + ".DB" + width + where + ": x");
        } else {
          slots.push_back(std::string(1, "EAMD"[area]) + width + where + ": x");
        }
      }
      const auto entries = Parse(slots);
      ExpectSoundPlan(entries, PlanScan(entries, pdu), pdu);
    }
  }
}

// At most 20 items go into a request, whatever the PDU allows, and fewer when the reader asks
// for fewer: a controller that refused a request of n items gets requests of n / 2.
TEST(ScanPlanTest, ItemsPerRequestAreCapped) {
  // A byte of each of 200 data blocks: no two entries can share an item.
  std::vector<std::string> slots;
  for (int i = 1; i <= 200; ++i) slots.push_back("DB" + std::to_string(i) + ".DBB0: x");
  const auto entries = Parse(slots);
  for (int max_items : {kMaxItemsPerRequest, 10, 5, 2, 1}) {
    const TScanPlan plan = PlanScan(entries, 960, max_items);
    ExpectSoundPlan(entries, plan, 960, max_items);
    // Every request is full: the cap, not the PDU, bounds them.
    EXPECT_EQ(plan.Requests.front().Ranges.size(), static_cast<size_t>(max_items));
    EXPECT_EQ(plan.Requests.size(), (200u + max_items - 1) / max_items) << max_items;
  }
}

// A plant of 1025 entries whose gaps are 0 to 10 bytes travels in few requests.
TEST(ScanPlanTest, RequestsFollowTheBytesNotTheEntries) {
  std::vector<std::string> slots;
  int32_t address = 0;
  for (int i = 0; i < 1025; ++i) {
    slots.push_back("MW" + std::to_string(address) + ": x");
    address += 2 + i % 11;
  }
  const auto entries = Parse(slots);
  const TScanPlan plan = PlanScan(entries, 480);
  ExpectSoundPlan(entries, plan, 480);
  EXPECT_LE(plan.Requests.size(), 20u);
}

}  // namespace
}  // namespace kelvarn
