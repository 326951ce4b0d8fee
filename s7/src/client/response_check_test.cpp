#include "s7/src/client/response_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "s7/src/client/errors.h"
#include "s7/src/codec/iso_transport.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7/src/codec/test_frames.h"

namespace drovik {
namespace {

using test::Bytes;
using test::ForEachCorruption;
using test::ForEachPrefix;

// The client's way from a received frame to the bytes of a one-item read.
int DecodeReadFrame(std::string_view frame, uint16_t ref, size_t size, std::string* out) {
  std::string_view tpdu;
  if (SplitTpkt(frame, &tpdu) != Fault::kNone) return kErrIsoFrame;
  std::string pdu;
  bool complete = false;
  if (AppendDataSegment(tpdu, kRequestedPduLength, &pdu, &complete) != Fault::kNone || !complete) {
    return kErrIsoFrame;
  }
  std::vector<ItemData> items;
  int rc = ParseReadResponse(pdu, ref, 1, &items);
  if (rc != 0) return rc;
  std::string_view bytes;
  rc = TakeReadBytes(items[0], size, &bytes);
  if (rc == 0) out->assign(bytes);
  return rc;
}

TEST(CodecExamples, SetupCommunication) {
  EXPECT_EQ(BuildDataFrame(BuildSetupJob(0x0100, 480, 8)),
            Bytes("03 00 00 19 02 F0 80 32 01 00 00 01 00 00 08 00 00 F0 00 00 08 00 08 01 E0"));
  const std::string response = Bytes("32 03 00 00 01 00 00 08 00 00 00 00 F0 00 00 01 00 01 00 F0");
  SetupParams granted;
  ASSERT_EQ(ParseSetupResponse(response, 0x0100, &granted), 0);
  EXPECT_EQ(granted.pdu_length, 240);
  Fault why = Fault::kNone;
  EXPECT_EQ(ParseSetupResponse(response, 0x0101, &granted, &why), kErrProtocol);
  EXPECT_EQ(why, Fault::kS7PduReference);
  // The server side reads the job's parameter with the same primitive.
  const std::string job_pdu = BuildSetupJob(3, 960, 8);
  S7Pdu job;
  ASSERT_EQ(ParseS7Pdu(job_pdu, &job), Fault::kNone);
  ASSERT_EQ(GetSetupParam(job.param, &granted), Fault::kNone);
  EXPECT_EQ(granted.pdu_length, 960);
}

const char kReadResponseDb1[] =
    "03 00 00 1D 02 F0 80 32 03 00 00 00 01 00 02 00 08 00 00 04 01 FF 04 00 20 DE AD BE EF";
constexpr size_t kReadResponseDataOffset = 25;

TEST(CodecExamples, ReadFourBytesOfDb1) {
  ReadItem item;
  item.count = 4;
  item.db_number = 1;
  EXPECT_EQ(BuildDataFrame(BuildReadJob(1, std::vector{item})),
            Bytes("03 00 00 1F 02 F0 80 32 01 00 00 00 01 00 0E 00 00 04 01 12 0A 10 02 00 04 "
                  "00 01 84 00 00 00"));
  std::string bytes;
  ASSERT_EQ(DecodeReadFrame(Bytes(kReadResponseDb1), 1, 4, &bytes), 0);
  EXPECT_EQ(bytes, Bytes("DE AD BE EF"));
  // The wrong size or item count is a protocol error, never a partial result.
  EXPECT_EQ(DecodeReadFrame(Bytes(kReadResponseDb1), 1, 5, &bytes), kErrProtocol);
  std::vector<ItemData> items;
  std::string pdu = Bytes(kReadResponseDb1).substr(7);
  Fault why = Fault::kNone;
  EXPECT_EQ(ParseReadResponse(pdu, 1, 2, &items, &why), kErrProtocol);
  EXPECT_EQ(why, Fault::kS7ItemCount);
}

TEST(CodecExamples, PutGetAccessOff) {
  std::string bytes;
  EXPECT_EQ(DecodeReadFrame(Bytes("03 00 00 13 02 F0 80 32 02 00 00 00 02 00 00 00 00 81 04"), 2, 4,
                            &bytes),
            kErrCpuAccessDenied);
}

TEST(CodecRead, ItemReturnCodesAndMultipleItems) {
  // Three items: 3 bytes (odd, so a fill byte follows), a missing data block, 2 bytes.
  std::string data;
  PutItemData(&data, ItemData{kItemSuccess, kDataTsByte, "abc"}, false);
  PutItemData(&data, ItemData{kItemObjectMissing, kDataTsByte, "ignored"}, false);
  PutItemData(&data, ItemData{kItemSuccess, kDataTsOctet, "de"}, true);
  EXPECT_EQ(data, Bytes("FF 04 00 18 61 62 63 00 0A 00 00 00 FF 09 00 02 64 65"));
  std::string param = Bytes("04 03");
  std::string pdu = BuildS7Pdu(kRosctrAckData, 9, param, data);
  std::vector<ItemData> items;
  ASSERT_EQ(ParseReadResponse(pdu, 9, 3, &items), 0);
  std::string_view bytes;
  EXPECT_EQ(TakeReadBytes(items[0], 3, &bytes), 0);
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(TakeReadBytes(items[1], 3, &bytes), kErrItemObjectMissing);
  EXPECT_EQ(TakeReadBytes(items[2], 2, &bytes), 0);
  EXPECT_EQ(bytes, "de");

  // The server side reads the items of a job with the same primitive.
  std::vector<ReadItem> job_items = {ReadItem{kTsByte, 10, 0, kAreaFlags, 5 * 8},
                                     ReadItem{kTsByte, 2, 17, kAreaDataBlock, 100 * 8}};
  const std::string job_pdu = BuildReadJob(4, job_items);
  S7Pdu job;
  ASSERT_EQ(ParseS7Pdu(job_pdu, &job), Fault::kNone);
  std::string_view in = job.param.substr(2);
  ReadItem got;
  ASSERT_EQ(GetReadItem(&in, &got), Fault::kNone);
  EXPECT_EQ(got.area, kAreaFlags);
  EXPECT_EQ(got.address, 40u);
  ASSERT_EQ(GetReadItem(&in, &got), Fault::kNone);
  EXPECT_EQ(got.db_number, 17);
  EXPECT_EQ(got.count, 2);
  EXPECT_TRUE(in.empty());
}

TEST(CodecRead, EveryTruncationIsRejected) {
  const std::string frame = Bytes(kReadResponseDb1);
  const std::string pdu = frame.substr(7);
  ForEachPrefix(frame, [](std::string_view cut, size_t n) {
    std::string bytes;
    EXPECT_NE(DecodeReadFrame(cut, 1, 4, &bytes), 0) << "frame prefix " << n;
  });
  // Cut inside the S7 PDU itself, past the frame checks.
  ForEachPrefix(pdu, [](std::string_view cut, size_t n) {
    std::vector<ItemData> items;
    EXPECT_EQ(ParseReadResponse(cut, 1, 1, &items), kErrProtocol) << "PDU prefix " << n;
  });
}

TEST(CodecRead, EverySingleByteCorruptionIsRejectedOrHarmless) {
  const std::string frame = Bytes(kReadResponseDb1);
  ForEachCorruption(frame, [](std::string_view corrupt, size_t pos, int value) {
    std::string bytes;
    if (DecodeReadFrame(corrupt, 1, 4, &bytes) != 0) return;
    // Accepted only where the byte carries nothing the client relies on: the data itself
    // (then the corrupted data is what the caller gets), the TPKT reserved byte, the TPDU
    // number beside the EOT bit, or the redundancy id.
    bool data = pos >= kReadResponseDataOffset;
    bool ignored = pos == 1 || (pos == 6 && (value & kCotpEot)) || pos == 9 || pos == 10;
    EXPECT_TRUE(data || ignored) << "accepted corruption at " << pos << " = " << value;
    if (data) {
      EXPECT_EQ(bytes, corrupt.substr(kReadResponseDataOffset));
    }
  });
}

// Clock response for Tuesday 2024-02-27 13:45:07.123 with PDU reference 0x0005.
std::string ClockResponse(std::string_view bcd, std::string_view error = "00 00") {
  return Bytes("32 07 00 00 00 05 00 0C 00 0E 00 01 12 08 12 87 01 01 00 00") + Bytes(error) +
         Bytes("FF 09 00 0A") + Bytes(bcd);
}
const char kClockBcd[] = "00 20 24 02 27 13 45 07 12 33";

TEST(CodecExamples, ReadClock) {
  EXPECT_EQ(BuildDataFrame(BuildReadClockJob(0x0005)),
            Bytes("03 00 00 1D 02 F0 80 32 07 00 00 00 05 00 08 00 04 00 01 12 04 11 47 01 00 "
                  "0A 00 00 00"));
  PlcClock clock;
  ASSERT_EQ(ParseReadClockResponse(ClockResponse(kClockBcd), 5, &clock), 0);
  EXPECT_EQ(clock.year, 2024);
  EXPECT_EQ(clock.month, 2);
  EXPECT_EQ(clock.day, 27);
  EXPECT_EQ(clock.hour, 13);
  EXPECT_EQ(clock.minute, 45);
  EXPECT_EQ(clock.second, 7);
  EXPECT_EQ(clock.millisecond, 123);
  EXPECT_EQ(clock.weekday, 3);

  std::string encoded;
  PutClockBcd(&encoded, clock);
  EXPECT_EQ(encoded, Bytes(kClockBcd));
}

TEST(CodecClock, YearWindowAndErrors) {
  PlcClock clock;
  // Byte 1 says 20 but byte 2 = 95 decides: 1995. Byte 2 = 89 is 2089.
  ASSERT_EQ(ParseReadClockResponse(ClockResponse("00 20 95 01 01 00 00 00 00 01"), 5, &clock), 0);
  EXPECT_EQ(clock.year, 1995);
  ASSERT_EQ(ParseReadClockResponse(ClockResponse("00 19 89 01 01 00 00 00 00 01"), 5, &clock), 0);
  EXPECT_EQ(clock.year, 2089);
  EXPECT_EQ(ParseReadClockResponse(ClockResponse("00 20 24 1A 01 00 00 00 00 01"), 5, &clock),
            kErrClockInvalid);
  EXPECT_EQ(ParseReadClockResponse(ClockResponse(kClockBcd, "D2 09"), 5, &clock),
            HeaderErrorCode(0xD2, 0x09));
  std::string failed = Bytes(
      "32 07 00 00 00 05 00 0C 00 04 00 01 12 08 12 87 01 01 00 00 00 00 "
      "0A 00 00 00");
  EXPECT_EQ(ParseReadClockResponse(failed, 5, &clock), kErrItemObjectMissing);
}

TEST(CodecClock, EveryTruncationAndCorruptionIsSafe) {
  const std::string pdu = ClockResponse(kClockBcd);
  const size_t bcd_offset = pdu.size() - kClockBcdSize;
  ForEachPrefix(pdu, [](std::string_view cut, size_t n) {
    PlcClock clock;
    EXPECT_NE(ParseReadClockResponse(cut, 5, &clock), 0) << "prefix " << n;
  });
  ForEachCorruption(pdu, [&](std::string_view corrupt, size_t pos, int value) {
    PlcClock clock;
    if (ParseReadClockResponse(corrupt, 5, &clock) != 0) return;
    // Redundancy id, sequence number, data unit reference and the clock digits are free.
    bool allowed = pos == 2 || pos == 3 || pos == 17 || pos == 18 || pos == 19 || pos >= bcd_offset;
    EXPECT_TRUE(allowed) << "accepted corruption at " << pos << " = " << value;
  });
}

TEST(CodecSetup, EveryTruncationAndCorruptionIsSafe) {
  const std::string pdu = Bytes("32 03 00 00 01 00 00 08 00 00 00 00 F0 00 00 01 00 01 00 F0");
  ForEachPrefix(pdu, [](std::string_view cut, size_t n) {
    SetupParams granted;
    EXPECT_NE(ParseSetupResponse(cut, 0x0100, &granted), 0) << "prefix " << n;
  });
  ForEachCorruption(pdu, [](std::string_view corrupt, size_t pos, int value) {
    SetupParams granted;
    if (ParseSetupResponse(corrupt, 0x0100, &granted) != 0) return;
    // Redundancy id, the reserved byte and the negotiated numbers themselves are free; the
    // client judges the granted PDU length on its own.
    EXPECT_TRUE(pos == 2 || pos == 3 || pos >= 13) << "accepted at " << pos << " = " << value;
  });
}

// The client's way through the reply to a multi-item read: the job's verdict, then each item's.
int DecodeMultiRead(std::string_view pdu, uint16_t ref, const std::vector<size_t>& sizes,
                    std::vector<int>* results, std::vector<std::string>* bytes) {
  std::vector<ItemData> items;
  int rc = ParseReadResponse(pdu, ref, sizes.size(), &items);
  if (rc != 0) return rc;
  results->assign(sizes.size(), -1);
  bytes->assign(sizes.size(), "");
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string_view got;
    rc = JudgeReadItem(items[i], sizes[i], &got, &(*results)[i]);
    if (rc != 0) return rc;
    (*bytes)[i] = got;
  }
  return 0;
}

// 3 odd bytes with their fill byte, a failed item (object missing), 2 bytes; reference 9.
const char kMultiReply[] =
    "32 03 00 00 00 09 00 02 00 12 00 00 04 03 "
    "FF 04 00 18 AA BB CC 00 "
    "0A 00 00 00 "
    "FF 04 00 10 DD EE";

TEST(CodecRead, MultiItemReplyIsJudgedItemByItem) {
  const std::vector<size_t> sizes = {3, 1, 2};
  std::vector<int> results;
  std::vector<std::string> bytes;
  ASSERT_EQ(DecodeMultiRead(Bytes(kMultiReply), 9, sizes, &results, &bytes), 0);
  EXPECT_EQ(results, (std::vector<int>{0, kErrItemObjectMissing, 0}));
  EXPECT_EQ(bytes[0], Bytes("AA BB CC"));
  EXPECT_EQ(bytes[2], Bytes("DD EE"));

  struct Case {
    const char* what;
    std::string pdu;
    std::vector<size_t> sizes;
    int rc;
  } cases[] = {
      {"an item shorter than asked", Bytes(kMultiReply), {4, 1, 2}, kErrProtocol},
      {"access denied for the whole job",
       Bytes("32 02 00 00 00 09 00 00 00 00 81 04"),
       {3, 1, 2},
       kErrCpuAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeMultiRead(c.pdu, 9, c.sizes, &results, &bytes), c.rc) << c.what;
  }
}

// A failed item answered as the first of two items, then 2 good bytes; and alone.
std::string TwoItemReply(const std::string& failed_item) {
  return BuildS7Pdu(kRosctrAckData, 9, Bytes("04 02"), Bytes(failed_item + " FF 04 00 10 DD EE"));
}
std::string OneItemReply(const std::string& failed_item) {
  return BuildS7Pdu(kRosctrAckData, 9, Bytes("04 01"), Bytes(failed_item));
}

TEST(CodecRead, FailedItemIsJudgedAlikeAloneAndAmongOthers) {
  struct Case {
    const char* item;
    int rc;                       // the item's result, or the job's protocol error
    const char* alone = nullptr;  // the item as the last one, when it differs (no fill byte)
  } cases[] = {
      {"05 00 00 00", kErrItemOutOfRange},
      {"05 04 00 00", kErrItemOutOfRange},          // a transport size of BYTE, no data
      {"05 09 00 00", kErrItemOutOfRange},          // octet string, no data
      {"0A 1F 00 00", kErrItemObjectMissing},       // a size no item has
      {"03 04 00 10 AA BB", kErrItemAccessDenied},  // data the failure carries anyway
      {"03 09 00 03 AA BB CC 00", kErrItemAccessDenied, "03 09 00 03 AA BB CC"},  // odd, filled
      {"05 04 00 09", kErrProtocol},           // a bit length of no whole byte
      {"05 09 00 03 AA BB CC", kErrProtocol},  // odd data without its fill byte
      {"05 09 00 40 AA", kErrProtocol},        // data past the end of the reply
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::vector<int> results;
    std::vector<std::string> bytes;
    const int multi = DecodeMultiRead(TwoItemReply(c.item), 9, {2, 2}, &results, &bytes);
    if (c.rc == kErrProtocol) {
      EXPECT_EQ(multi, kErrProtocol);
      continue;
    }
    ASSERT_EQ(multi, 0);
    EXPECT_EQ(results, (std::vector<int>{c.rc, 0}));
    EXPECT_EQ(bytes[1], Bytes("DD EE"));
    // The same item alone, as a single read gets it (its fill byte then is trailing).
    const std::string alone = c.alone != nullptr ? c.alone : c.item;
    std::vector<ItemData> items;
    ASSERT_EQ(ParseReadResponse(OneItemReply(alone), 9, 1, &items), 0);
    std::string_view got;
    EXPECT_EQ(TakeReadBytes(items[0], 2, &got), c.rc);
  }
}

TEST(CodecRead, MultiItemReplyCorruptionIsRejectedOrHarmless) {
  const std::string pdu = Bytes(kMultiReply);
  ForEachCorruption(pdu, [](std::string_view corrupt, size_t pos, int value) {
    std::vector<int> results;
    std::vector<std::string> bytes;
    if (DecodeMultiRead(corrupt, 9, {3, 1, 2}, &results, &bytes) != 0) return;
    // Accepted only in the redundancy id, the data and fill bytes, the failed item's transport
    // size (23; its return code decides), or a return code turned into another failure (14, 22,
    // 26: a failure's return code decides whatever its size and length say).
    bool free = pos == 2 || pos == 3 || (pos >= 18 && pos <= 21) || pos == 23 || pos >= 30;
    const int item = pos == 14 ? 0 : pos == 22 ? 1 : pos == 26 ? 2 : -1;
    bool other_failure = item >= 0 && value != kItemSuccess;
    EXPECT_TRUE(free || other_failure) << "accepted corruption at " << pos << " = " << value;
    if (other_failure) {
      EXPECT_EQ(results[item], ItemErrorCode(static_cast<uint8_t>(value)));
    }
    if (free) {
      EXPECT_EQ(results, (std::vector<int>{0, kErrItemObjectMissing, 0}));
    }
  });
}

}  // namespace
}  // namespace drovik
