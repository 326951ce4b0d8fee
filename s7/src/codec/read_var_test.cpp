#include "s7/src/codec/read_var.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "s7/src/codec/iso_transport.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7/src/codec/test_frames.h"

namespace drovik {
namespace {

using test::Bytes;
using test::ForEachCorruption;
using test::ForEachPrefix;

// Three items in one job: 3 bytes of DB5 from byte 2, 1 byte of the flags from byte 10, 2 bytes
// of the inputs from byte 0.
const std::vector<ReadItem> kThreeItems = {
    ReadItem{kTsByte, 3, 5, kAreaDataBlock, 2 * 8},
    ReadItem{kTsByte, 1, 0, kAreaFlags, 10 * 8},
    ReadItem{kTsByte, 2, 0, kAreaInputs, 0},
};
const char kThreeItemJob[] =
    "03 00 00 37 02 F0 80 32 01 00 00 00 09 00 26 00 00 04 03 "
    "12 0A 10 02 00 03 00 05 84 00 00 10 "
    "12 0A 10 02 00 01 00 00 83 00 00 50 "
    "12 0A 10 02 00 02 00 00 81 00 00 00";
// Its reply: the 3 odd bytes with their fill byte, the flags item failed (object missing) as
// rc 00 00 00, the 2 input bytes last.
const char kThreeItemReply[] =
    "32 03 00 00 00 09 00 02 00 12 00 00 04 03 "
    "FF 04 00 18 AA BB CC 00 "
    "0A 00 00 00 "
    "FF 04 00 10 DD EE";

Fault ParseReply(std::string_view pdu, size_t item_count, std::vector<ItemData>* items) {
  S7Pdu s7;
  Fault f = ParseS7Pdu(pdu, &s7);
  if (f != Fault::kNone) return f;
  return ParseReadReplyItems(s7.param, s7.data, item_count, items);
}

TEST(CodecReadVar, MultiItemJobAndReply) {
  EXPECT_EQ(BuildDataFrame(BuildReadJob(9, kThreeItems)), Bytes(kThreeItemJob));
  EXPECT_EQ(ReadJobSize(kThreeItems.size()), Bytes(kThreeItemJob).size() - 7);

  // The items are views into the reply, which therefore outlives them.
  const std::string reply = Bytes(kThreeItemReply);
  std::vector<ItemData> items;
  ASSERT_EQ(ParseReply(reply, 3, &items), Fault::kNone);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].return_code, kItemSuccess);
  EXPECT_EQ(items[0].data, Bytes("AA BB CC"));
  EXPECT_EQ(items[1].return_code, kItemObjectMissing);
  EXPECT_TRUE(items[1].data.empty());
  EXPECT_EQ(items[2].data, Bytes("DD EE"));

  // The reply must carry exactly the items asked for.
  EXPECT_EQ(ParseReply(reply, 2, &items), Fault::kS7ItemCount);
  EXPECT_EQ(ParseReply(reply, 4, &items), Fault::kS7ItemCount);
}

// Counters and timers, as Wireshark's s7comm dissector reads them: transport size and area 1C
// (counter) or 1D (timer), the count of counters or timers, DB 0, and the address field holding
// the first one's number as it stands (not * 8). The reply carries octet string (09) data, its
// length in bytes, 2 bytes each: counter values in BCD, timer values as S5TIME.
TEST(CodecReadVar, CountersAndTimers) {
  struct Case {
    const char* what;
    ReadItem item;
    const char* item_bytes;
    size_t data_size;
  } cases[] = {
      {"3 counters from Z5", AreaReadItem(kAreaCounters, 0, 5, 3),
       "12 0A 10 1C 00 03 00 00 1C 00 00 05", 6},
      {"2 timers from T7", AreaReadItem(kAreaTimers, 0, 7, 2),
       "12 0A 10 1D 00 02 00 00 1D 00 00 07", 4},
      {"1 counter Z65535", AreaReadItem(kAreaCounters, 0, 65535, 1),
       "12 0A 10 1C 00 01 00 00 1C 00 FF FF", 2},
      {"bytes for comparison: DB9 from byte 5", AreaReadItem(kAreaDataBlock, 9, 5, 3),
       "12 0A 10 02 00 03 00 09 84 00 00 28", 3},
      {"the flags ignore a block number", AreaReadItem(kAreaFlags, 9, 1, 1),
       "12 0A 10 02 00 01 00 00 83 00 00 08", 1},
  };
  for (const Case& c : cases) {
    std::string bytes;
    PutReadItem(&bytes, c.item);
    EXPECT_EQ(bytes, Bytes(c.item_bytes)) << c.what;
    EXPECT_EQ(ReadItemDataSize(c.item), c.data_size) << c.what;
  }

  const std::vector<ReadItem> job = {cases[0].item, cases[1].item};
  EXPECT_EQ(BuildDataFrame(BuildReadJob(9, job)),
            Bytes("03 00 00 2B 02 F0 80 32 01 00 00 00 09 00 1A 00 00 04 02 "
                  "12 0A 10 1C 00 03 00 00 1C 00 00 05 12 0A 10 1D 00 02 00 00 1D 00 00 07"));
  // Z5..Z7 hold 42, 123 and 999; T7 is 120 s (time base 1 s), T8 5 * 10 s.
  const std::string reply = Bytes(
      "32 03 00 00 00 09 00 02 00 12 00 00 04 02 "
      "FF 09 00 06 00 42 01 23 09 99 "
      "FF 09 00 04 21 20 30 05");
  EXPECT_EQ(ReadReplySize(job), reply.size());
  std::vector<ItemData> items;
  ASSERT_EQ(ParseReply(reply, 2, &items), Fault::kNone);
  EXPECT_EQ(items[0].transport_size, kDataTsOctet);
  EXPECT_EQ(items[0].data, Bytes("00 42 01 23 09 99"));
  EXPECT_EQ(items[1].data, Bytes("21 20 30 05"));
}

TEST(CodecReadVar, FillBytesAndReplySize) {
  // Odd items get a fill byte unless last; the size counts it, and what is built parses back.
  std::vector<ReadItem> job = {ReadItem{kTsByte, 1, 0, kAreaFlags, 0},
                               ReadItem{kTsByte, 4, 0, kAreaFlags, 8},
                               ReadItem{kTsByte, 5, 0, kAreaFlags, 80}};
  std::string data;
  PutItemData(&data, ItemData{kItemSuccess, kDataTsByte, "a"}, false);
  PutItemData(&data, ItemData{kItemSuccess, kDataTsByte, "bcde"}, false);
  PutItemData(&data, ItemData{kItemSuccess, kDataTsByte, "fghij"}, true);
  EXPECT_EQ(data, Bytes("FF 04 00 08 61 00 FF 04 00 20 62 63 64 65 FF 04 00 28 66 67 68 69 6A"));
  const std::string pdu = BuildS7Pdu(kRosctrAckData, 1, Bytes("04 03"), data);
  EXPECT_EQ(ReadReplySize(job), pdu.size());
  std::vector<ItemData> items;
  ASSERT_EQ(ParseReply(pdu, 3, &items), Fault::kNone);
  EXPECT_EQ(items[0].data, "a");
  EXPECT_EQ(items[2].data, "fghij");

  // A missing fill byte shifts the next item: never read as if it were there.
  std::string no_fill = Bytes("FF 04 00 08 61 FF 04 00 10 62 63");
  EXPECT_NE(ParseReply(BuildS7Pdu(kRosctrAckData, 1, Bytes("04 02"), no_fill), 2, &items),
            Fault::kNone);
  // A failed item with a length is not the 4 bytes it must be.
  std::string long_failure = Bytes("0A 00 00 08 00 FF 04 00 08 61");
  EXPECT_EQ(ParseReply(BuildS7Pdu(kRosctrAckData, 1, Bytes("04 02"), long_failure), 2, &items),
            Fault::kS7ItemLength);
}

TEST(CodecReadVar, EveryTruncationOfAMultiItemReplyFails) {
  ForEachPrefix(Bytes(kThreeItemReply), [](std::string_view cut, size_t n) {
    std::vector<ItemData> items;
    EXPECT_NE(ParseReply(cut, 3, &items), Fault::kNone) << "prefix " << n;
  });
}

TEST(CodecReadVar, EverySingleByteCorruptionFailsOrStaysInside) {
  ForEachCorruption(Bytes(kThreeItemReply), [](std::string_view corrupt, size_t pos, int value) {
    std::vector<ItemData> items;
    if (ParseReply(corrupt, 3, &items) != Fault::kNone) return;
    ASSERT_EQ(items.size(), 3u) << pos << " = " << value;
    S7Pdu s7;
    ASSERT_EQ(ParseS7Pdu(corrupt, &s7), Fault::kNone);
    const char* end = s7.data.data();
    for (const ItemData& item : items) {
      // Items lie in the data part, in order, and a failed one carries nothing.
      EXPECT_GE(item.data.data(), end) << pos << " = " << value;
      EXPECT_LE(item.data.data() + item.data.size(), s7.data.data() + s7.data.size());
      if (item.return_code != kItemSuccess) {
        EXPECT_TRUE(item.data.empty());
      }
      end = item.data.data() + item.data.size();
    }
  });
}

}  // namespace
}  // namespace drovik
