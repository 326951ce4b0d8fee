#include "s7/src/codec/iso_transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "s7/src/codec/read_var.h"
#include "s7/src/codec/test_frames.h"

namespace drovik {
namespace {

using test::Bytes;
using test::ExactBuffer;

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

  // Every size from 128 to 8192 bytes is a size, 2048 to 8192 included.
  for (uint8_t code = 0x07; code <= 0x0D; ++code) {
    std::string with_size = Bytes("09 D0 00 01 00 02 00 C0 01");
    with_size.push_back(static_cast<char>(code));
    CotpConnection sized;
    ASSERT_EQ(ParseCotpConnection(with_size, &sized), Fault::kNone) << int{code};
    EXPECT_EQ(sized.tpdu_size, code);
  }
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
      {"0A D0 00 01 00 02 00 C0 02 00 0A", Fault::kCotpParameter},     // TPDU size of 2 bytes
      {"09 D0 00 01 00 02 00 C0 01 06", Fault::kCotpTpduSize},         // below 128 bytes
      {"09 D0 00 01 00 02 00 C0 01 0E", Fault::kCotpTpduSize},         // above 8192 bytes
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

}  // namespace
}  // namespace drovik
