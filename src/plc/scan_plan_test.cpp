#include "plc/scan_plan.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "common/area.h"
#include "profile/entry_parser.h"

namespace kelvarn {
namespace {

std::vector<TParsedEntry> Parse(const std::vector<std::string>& slots) {
  std::vector<TParsedEntry> entries;
  TAddressCarry carry;
  for (const std::string& slot : slots) entries.push_back(ParseEntry(slot, &carry));
  return entries;
}

// Every entry that is read appears exactly once, in a range of its own area and block that holds
// all its bytes; every request and its reply fit the PDU.
void ExpectSoundPlan(const std::vector<TParsedEntry>& entries, const TScanPlan& plan, int32_t pdu,
                     int max_items = kMaxItemsPerRequest) {
  std::multiset<int> seen(plan.SingleReads.begin(), plan.SingleReads.end());
  for (const TPlanRequest& request : plan.Requests) {
    ASSERT_FALSE(request.Ranges.empty());
    std::vector<int32_t> sizes;
    for (const TPlanRange& range : request.Ranges) {
      // Counters and timers count two bytes each.
      const int32_t bytes =
          DROVIK_READ_ITEM_DATA_BYTES(FindArea(range.Area)->LibraryArea, range.Size);
      sizes.push_back(bytes);
      EXPECT_LE(bytes, pdu - 18);
      for (int index : range.Entries) {
        const TParsedEntry& entry = entries[index];
        seen.insert(index);
        EXPECT_EQ(entry.Area, range.Area);
        if (entry.Area == 'D') {
          EXPECT_EQ(entry.DbNumber, range.DbNumber);
        }
        EXPECT_GE(entry.Start, range.Start);
        EXPECT_LE(entry.Start + entry.Items(), range.Start + range.Size);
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

// Random plants of every area, width, type of its own width and gap, counters and timers, for the
// PDUs controllers grant.
TEST(ScanPlanTest, RandomPlantsFitEveryPdu) {
  std::mt19937 random(7);
  const char* const widths[] = {"B", "W", "D"};
  const char* const types[] = {"", "", "", ";;LReal", ";;DTL", ";;String[30]", ";;String"};
  for (int32_t pdu : {64, 240, 480, 960}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<std::string> slots;
      const int count = 1 + static_cast<int>(random() % 1025);
      int32_t address = 0;
      for (int i = 0; i < count; ++i) {
        address += static_cast<int32_t>(random() % 12);
        const std::string width = widths[random() % 3];
        const std::string type = types[random() % 7];
        const int area = static_cast<int>(random() % 7);
        const std::string where = std::to_string(address);
        if (area == 4) {
          slots.push_back("DB" + std::to_string(1 + random() % 3) + ".DB" + width + where + ": x" +
                          type);
        } else if (area >= 5) {
          slots.push_back(std::string(1, "ZT"[area - 5]) + std::to_string(address / 3) + ": x");
        } else {
          slots.push_back(std::string(1, "EAMD"[area]) + width + where + ": x" + type);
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

// Counters and timers travel as items of their own areas, counted in elements of two bytes;
// types of their own width share ranges with their neighbours by their bytes.
TEST(ScanPlanTest, CountersTimersAndWideTypesPackByTheirBytes) {
  const auto entries =
      Parse({"Z5: a", "C6: b", "Z8: c", "T3: d", "T4: e", "Z100: far", "MW0: f",
             "DB1.DBB0: s;;String[20]", "DB1.DBB22: l;;LReal", "DB1.DBB30: t;;DTL"});
  const TScanPlan plan = PlanScan(entries, 240);
  ExpectSoundPlan(entries, plan, 240);
  ASSERT_EQ(plan.Requests.size(), 1u);
  const std::vector<TPlanRange>& ranges = plan.Requests[0].Ranges;
  ASSERT_EQ(ranges.size(), 5u);
  // Z5, C6 and Z8 (a gap of one counter, two bytes): one item of four counters.
  EXPECT_EQ(ranges[0].Area, 'Z');
  EXPECT_EQ(ranges[0].Start, 5);
  EXPECT_EQ(ranges[0].Size, 4);
  EXPECT_EQ(ranges[0].Entries, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ranges[1].Area, 'Z');
  EXPECT_EQ(ranges[1].Start, 100);
  EXPECT_EQ(ranges[1].Size, 1);
  EXPECT_EQ(ranges[2].Area, 'T');
  EXPECT_EQ(ranges[2].Size, 2);
  EXPECT_EQ(ranges[3].Area, 'M');
  EXPECT_EQ(ranges[4].DbNumber, 1);
  EXPECT_EQ(ranges[4].Start, 0);
  EXPECT_EQ(ranges[4].Size, 42);
  // More counters than one reply holds: split by their bytes, 111 of them (222 bytes) at most.
  std::vector<std::string> slots;
  for (int i = 0; i < 300; ++i) slots.push_back("T" + std::to_string(i) + ": x");
  const auto timers = Parse(slots);
  const TScanPlan timer_plan = PlanScan(timers, 240);
  ExpectSoundPlan(timers, timer_plan, 240);
  EXPECT_EQ(timer_plan.Requests.size(), 3u);
}

// A plant of 1025 entries that mixes the types of their own width, texts, counters and timers
// with the words and double words, back to back: its requests follow its bytes.
TEST(ScanPlanTest, MixedPlantTakesTheRequestsItsBytesNeed) {
  const char* const forms[] = {"DB1.DBW{}: x", "DB1.DBB{}: x;;LReal", "DB1.DBB{}: x;;DTL",
                               "DB1.DBB{}: x;;String[10]", "DB1.DBD{}: x;;Time"};
  const int32_t bytes_of[] = {2, 8, 12, 12, 4};
  std::vector<std::string> slots;
  int32_t address = 0;
  int32_t bytes = 0;
  for (int i = 0; i < 1025; ++i) {
    if (i % 10 == 8) {
      slots.push_back("Z" + std::to_string(i) + ": c");
      bytes += 2;
      continue;
    }
    if (i % 10 == 9) {
      slots.push_back("T" + std::to_string(i) + ": t");
      bytes += 2;
      continue;
    }
    std::string slot = forms[i % 5];
    slot.replace(slot.find("{}"), 2, std::to_string(address));
    slots.push_back(slot);
    address += bytes_of[i % 5];
    bytes += bytes_of[i % 5];
  }
  const auto entries = Parse(slots);
  for (int32_t pdu : {240, 480}) {
    const TScanPlan plan = PlanScan(entries, pdu);
    ExpectSoundPlan(entries, plan, pdu);
    EXPECT_TRUE(plan.SingleReads.empty());
    // The fewest requests the bytes alone need, each reply at most the PDU less its header and
    // one item header; a few more for the items the counters and timers take.
    const size_t fewest = static_cast<size_t>((bytes + pdu - 19) / (pdu - 18));
    EXPECT_LE(plan.Requests.size(), fewest + fewest / 5 + 1) << pdu;
  }
}

}  // namespace
}  // namespace kelvarn
