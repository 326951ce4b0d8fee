#include "codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "errors.h"

namespace drovik {
namespace {

// "03 00 1F" -> the bytes.
std::string Bytes(std::string_view hex) {
  std::string out;
  int nibbles = 0, value = 0;
  for (char ch : hex) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else
      continue;
    value = value * 16 + d;
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(value));
      nibbles = value = 0;
    }
  }
  return out;
}

// A heap copy of exactly the given bytes, so that a read past the end is caught by the
// address sanitizer (a std::string keeps a NUL and spare capacity behind its bytes).
class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view bytes) : size_(bytes.size()) {
    data_ = std::make_unique<char[]>(size_ == 0 ? 1 : size_);
    std::copy(bytes.begin(), bytes.end(), data_.get());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_;
};

// Calls each(cut, n) with every shorter prefix of `bytes`, each in an exact buffer.
template <typename Each>
void ForEachPrefix(const std::string& bytes, Each each) {
  for (size_t n = 0; n < bytes.size(); ++n) {
    ExactBuffer cut(std::string_view(bytes).substr(0, n));
    each(cut.view(), n);
  }
}

// Calls each(corrupt, pos, value) with every copy of `bytes` that differs in exactly one byte,
// each in an exact buffer.
template <typename Each>
void ForEachCorruption(const std::string& bytes, Each each) {
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    for (int value = 0; value < 256; ++value) {
      if (static_cast<uint8_t>(bytes[pos]) == value) continue;
      std::string corrupt = bytes;
      corrupt[pos] = static_cast<char>(value);
      ExactBuffer buffer(corrupt);
      each(buffer.view(), pos, value);
    }
  }
}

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

TEST(CodecPrimitives, RoundTripAndBoundaries) {
  std::string s;
  PutU8(&s, 0xAB);
  PutU16(&s, 0x1234);
  PutU24(&s, 0xFF0102);
  PutU32(&s, 0xDEADBEEF);
  EXPECT_EQ(s, Bytes("AB 12 34 FF 01 02 DE AD BE EF"));
  std::string_view in = s;
  uint8_t a;
  uint16_t b;
  uint32_t c, d;
  ASSERT_TRUE(GetU8(&in, &a) && GetU16(&in, &b) && GetU24(&in, &c) && GetU32(&in, &d));
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, 0xFF0102u);
  EXPECT_EQ(d, 0xDEADBEEFu);
  EXPECT_TRUE(in.empty());
  EXPECT_FALSE(GetU8(&in, &a));
  std::string_view three = std::string_view(s).substr(0, 3);
  EXPECT_FALSE(GetU32(&three, &d));
  std::string_view part;
  EXPECT_FALSE(GetBytes(&three, 4, &part));
  EXPECT_TRUE(GetBytes(&three, 3, &part));
  EXPECT_EQ(part, std::string_view(s).substr(0, 3));
}

TEST(CodecExamples, ConnectionRequestRack0Slot2Pg) {
  CotpConnection cr;
  cr.src_ref = 0x0001;
  cr.tpdu_size = kCotpTpduSize1024;
  cr.calling_tsap = kLocalTsapRackSlot;
  cr.called_tsap = 0x0102;
  const std::string expected =
      Bytes("03 00 00 16 11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 01 02");
  EXPECT_EQ(WrapTpkt(BuildCotpConnection(cr)), expected);

  std::string_view tpdu;
  ASSERT_EQ(SplitTpkt(expected, &tpdu), Fault::kNone);
  CotpConnection parsed;
  ASSERT_EQ(ParseCotpConnection(tpdu, &parsed), Fault::kNone);
  EXPECT_EQ(parsed.code, kCotpCr);
  EXPECT_EQ(parsed.src_ref, 1);
  EXPECT_EQ(parsed.tpdu_size, kCotpTpduSize1024);
  EXPECT_EQ(parsed.calling_tsap, 0x0100);
  EXPECT_EQ(parsed.called_tsap, 0x0102);
}

TEST(CodecCotp, ConfirmWithParametersInAnyOrder) {
  // CC: called TSAP first, an unknown parameter in between, TPDU size 512 last.
  const std::string tpdu = Bytes("14 D0 00 01 44 31 00 C2 02 01 02 C6 01 00 C1 02 01 00 C0 01 09");
  CotpConnection cc;
  ASSERT_EQ(ParseCotpConnection(tpdu, &cc), Fault::kNone);
  EXPECT_EQ(cc.code, kCotpCc);
  EXPECT_EQ(cc.dst_ref, 0x0001);
  EXPECT_EQ(cc.src_ref, 0x4431);
  EXPECT_EQ(cc.tpdu_size, 0x09);
  EXPECT_EQ(cc.calling_tsap, 0x0100);
  EXPECT_EQ(cc.called_tsap, 0x0102);

  // A CC without parameters is valid too; they are optional.
  CotpConnection bare;
  ASSERT_EQ(ParseCotpConnection(Bytes("06 D0 00 01 00 02 00"), &bare), Fault::kNone);
  EXPECT_FALSE(bare.tpdu_size || bare.calling_tsap || bare.called_tsap);
}

TEST(CodecCotp, RejectsMalformedConnectionTpdus) {
  struct Case {
    const char* hex;
    Fault fault;
  } cases[] = {
      {"", Fault::kTruncated},
      {"07 D0 00 01 00 02 00", Fault::kCotpLength},                    // LI beyond the TPDU
      {"06 D0 00 01 00 02 00 00", Fault::kTrailingBytes},              // bytes after LI
      {"06 F0 00 01 00 02 00", Fault::kCotpCode},                      // a DT code
      {"08 D0 00 01 00 02 00 C0 01", Fault::kCotpParameter},           // parameter value missing
      {"09 D0 00 01 00 02 00 C0 01 0C", Fault::kCotpParameter},        // TPDU size 4096
      {"0B D0 00 01 00 02 00 C1 03 01 00 00", Fault::kCotpParameter},  // TSAP of 3 bytes
      {"03 D0 00 01", Fault::kCotpLength},                             // fixed part cut short
  };
  for (const Case& c : cases) {
    CotpConnection cc;
    ExactBuffer buffer(Bytes(c.hex));
    EXPECT_EQ(ParseCotpConnection(buffer.view(), &cc), c.fault) << c.hex;
  }
}

TEST(CodecCotp, DisconnectRequestRoundTrip) {
  CotpDisconnect dr{0x0001, 0x4431, kCotpReasonRefused};
  const std::string tpdu = BuildCotpDisconnect(dr);
  EXPECT_EQ(tpdu, Bytes("06 80 00 01 44 31 88"));
  uint8_t code = 0;
  ASSERT_EQ(PeekCotpCode(tpdu, &code), Fault::kNone);
  EXPECT_EQ(code, kCotpDr);
  CotpDisconnect parsed;
  ASSERT_EQ(ParseCotpDisconnect(tpdu, &parsed), Fault::kNone);
  EXPECT_EQ(parsed.src_ref, 0x4431);
  EXPECT_EQ(parsed.reason, kCotpReasonRefused);
  EXPECT_EQ(ParseCotpDisconnect(Bytes("05 80 00 01 44 31"), &parsed), Fault::kCotpLength);
  EXPECT_EQ(ParseCotpDisconnect(Bytes("02 F0 80"), &parsed), Fault::kCotpCode);
}

TEST(CodecCotp, DataSegmentsAreJoinedUntilEot) {
  const std::string pdu = BuildReadJob(7, std::vector{ReadItem{kTsByte, 4, 1, kAreaDataBlock, 0}});
  std::string joined;
  bool complete = true;
  ASSERT_EQ(AppendDataSegment(BuildDataTpdu(pdu.substr(0, 5), false), 480, &joined, &complete),
            Fault::kNone);
  EXPECT_FALSE(complete);
  ASSERT_EQ(AppendDataSegment(BuildDataTpdu(pdu.substr(5), true), 480, &joined, &complete),
            Fault::kNone);
  EXPECT_TRUE(complete);
  EXPECT_EQ(joined, pdu);

  std::string too_much(470, 'x');
  EXPECT_EQ(AppendDataSegment(BuildDataTpdu(std::string(20, 'y')), 480, &too_much, &complete),
            Fault::kSegmentTooLarge);
  EXPECT_EQ(AppendDataSegment(Bytes("02 F0"), 480, &joined, &complete), Fault::kCotpLength);
  EXPECT_EQ(AppendDataSegment(Bytes("02 E0 80"), 480, &joined, &complete), Fault::kCotpCode);
}

TEST(CodecTpkt, HeaderChecks) {
  size_t length = 0;
  EXPECT_EQ(ParseTpktHeader(Bytes("03 00 00 1F"), 487, &length), Fault::kNone);
  EXPECT_EQ(length, 31u);
  EXPECT_EQ(ParseTpktHeader(Bytes("02 00 00 1F"), 487, &length), Fault::kTpktVersion);
  EXPECT_EQ(ParseTpktHeader(Bytes("03 00 00 06"), 487, &length), Fault::kTpktLength);
  EXPECT_EQ(ParseTpktHeader(Bytes("03 00 01 E8"), 487, &length), Fault::kTpktLength);
  EXPECT_EQ(ParseTpktHeader(Bytes("03 00 00"), 487, &length), Fault::kTruncated);
  std::string_view tpdu;
  EXPECT_EQ(SplitTpkt(Bytes("03 00 00 08 02 F0 80"), &tpdu), Fault::kTpktLength);
}

TEST(CodecExamples, SetupCommunication) {
  EXPECT_EQ(BuildDataFrame(BuildSetupJob(0x0100, 480)),
            Bytes("03 00 00 19 02 F0 80 32 01 00 00 01 00 00 08 00 00 F0 00 00 01 00 01 01 E0"));
  const std::string response = Bytes("32 03 00 00 01 00 00 08 00 00 00 00 F0 00 00 01 00 01 00 F0");
  SetupParams granted;
  ASSERT_EQ(ParseSetupResponse(response, 0x0100, &granted), 0);
  EXPECT_EQ(granted.pdu_length, 240);
  Fault why = Fault::kNone;
  EXPECT_EQ(ParseSetupResponse(response, 0x0101, &granted, &why), kErrProtocol);
  EXPECT_EQ(why, Fault::kS7PduReference);
  // The server side reads the job's parameter with the same primitive.
  const std::string job_pdu = BuildSetupJob(3, 960);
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

}  // namespace
}  // namespace drovik
