#include "s7/src/codec/system_status.h"

#include <gtest/gtest.h>

#include <string>

#include "s7/src/codec/iso_transport.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7/src/codec/test_frames.h"

namespace drovik {
namespace {

using test::Bytes;
using test::ForEachCorruption;
using test::ForEachPrefix;

// The first request for the current mode (list 0x0424, index 0), as the protocol notes write it.
const char kModeRequest[] =
    "03 00 00 21 02 F0 80 32 07 00 00 00 05 00 08 00 08 "
    "00 01 12 04 11 44 01 00 FF 09 00 04 04 24 00 00";
// An answer in two pieces: the first (sequence 3, data unit reference 7, more follow) carries
// the header and 6 bytes of the one 20-byte record, the second the other 14.
const char kFirstPiece[] =
    "32 07 00 00 00 05 00 0C 00 12 "
    "00 01 12 08 12 84 01 03 07 01 00 00 "
    "FF 09 00 0E 04 24 00 00 00 14 00 01 43 02 FF 68 00 00";
const char kFollowUp[] =
    "03 00 00 21 02 F0 80 32 07 00 00 00 06 00 0C 00 04 "
    "00 01 12 08 12 44 01 03 07 00 00 00 0A 00 00 00";
// The controller does not give list 0x0F19.
const char kRefusal[] =
    "32 07 00 00 00 08 00 0C 00 04 00 01 12 08 12 84 01 02 00 00 D4 01 0A 00 00 00";

Fault ParsePiece(std::string_view pdu, ListPiece* piece) {
  S7Pdu s7;
  Fault f = ParseS7Pdu(pdu, &s7);
  if (f != Fault::kNone) return f;
  return ParseListAnswer(s7.param, s7.data, piece);
}

TEST(CodecSystemStatus, RequestsAndPiecesAsTheProtocolWritesThem) {
  EXPECT_EQ(BuildDataFrame(BuildListRequest(5, 0x0424, 0)), Bytes(kModeRequest));
  EXPECT_EQ(BuildDataFrame(BuildListFollowUp(6, 3, 7)), Bytes(kFollowUp));

  const std::string first = Bytes(kFirstPiece);
  ListPiece piece;
  ASSERT_EQ(ParsePiece(first, &piece), Fault::kNone);
  EXPECT_EQ(piece.sequence, 3);
  EXPECT_EQ(piece.data_unit_ref, 7);
  EXPECT_FALSE(piece.last);
  EXPECT_EQ(piece.error, 0);
  EXPECT_EQ(piece.bytes, Bytes("04 24 00 00 00 14 00 01 43 02 FF 68 00 00"));
  ListHeader header;
  ASSERT_EQ(GetListHeader(piece.bytes, &header), Fault::kNone);
  EXPECT_EQ(header.list_id, 0x0424);
  EXPECT_EQ(header.record_length, 20);
  EXPECT_EQ(header.record_count, 1);
  // What is built parses back to the same piece.
  EXPECT_EQ(BuildListAnswer(5, piece), first);

  ASSERT_EQ(ParsePiece(Bytes(kRefusal), &piece), Fault::kNone);
  EXPECT_EQ(piece.error, 0xD401);
  EXPECT_TRUE(piece.last);
  EXPECT_TRUE(piece.bytes.empty());
  EXPECT_EQ(BuildListAnswer(8, piece), Bytes(kRefusal));
}

TEST(CodecSystemStatus, TheControllerReadsBothRequests) {
  struct Case {
    std::string pdu;
    ListRequest want;
  } cases[] = {
      {BuildListRequest(1, 0x0132, 4), {false, 0x0132, 4, 0, 0}},
      {BuildListFollowUp(2, 9, 200), {true, 0, 0, 9, 200}},
  };
  for (const Case& c : cases) {
    S7Pdu s7;
    ASSERT_EQ(ParseS7Pdu(c.pdu, &s7), Fault::kNone);
    UserDataParam param;
    ASSERT_EQ(GetUserDataParam(s7.param, &param), Fault::kNone);
    ASSERT_TRUE(IsListRequest(param));
    ListRequest got;
    ASSERT_EQ(GetListRequest(param, s7.data, &got), Fault::kNone);
    EXPECT_EQ(got.follow_up, c.want.follow_up);
    EXPECT_EQ(got.list_id, c.want.list_id);
    EXPECT_EQ(got.index, c.want.index);
    EXPECT_EQ(got.sequence, c.want.sequence);
    EXPECT_EQ(got.data_unit_ref, c.want.data_unit_ref);
  }
  // The clock read is a userdata request of another group.
  UserDataParam clock;
  EXPECT_FALSE(IsListRequest(clock));
}

TEST(CodecSystemStatus, AnswersThatAreNotListPiecesFail) {
  struct Case {
    const char* what;
    const char* pdu;
    Fault fault;
  } cases[] = {
      {"a request, not a response",
       "32 07 00 00 00 05 00 08 00 08 00 01 12 04 11 44 01 00 "
       "FF 09 00 04 04 24 00 00",
       Fault::kS7Function},
      {"group time",
       "32 07 00 00 00 05 00 0C 00 04 00 01 12 08 12 87 01 03 00 00 00 00 "
       "0A 00 00 00",
       Fault::kS7Function},
      {"a last-piece flag of 02",
       "32 07 00 00 00 05 00 0C 00 06 00 01 12 08 12 84 01 03 07 02 "
       "00 00 FF 09 00 02 04 24",
       Fault::kListPieces},
      {"bytes not as an octet string",
       "32 07 00 00 00 05 00 0C 00 06 00 01 12 08 12 84 01 03 "
       "00 00 00 00 FF 04 00 02 04 24",
       Fault::kS7TransportSize},
      {"a length past the data",
       "32 07 00 00 00 05 00 0C 00 06 00 01 12 08 12 84 01 03 00 00 "
       "00 00 FF 09 00 03 04 24",
       Fault::kTruncated},
      {"bytes after the item",
       "32 07 00 00 00 05 00 0C 00 07 00 01 12 08 12 84 01 03 00 00 "
       "00 00 FF 09 00 02 04 24 00",
       Fault::kTrailingBytes},
  };
  for (const Case& c : cases) {
    ListPiece piece;
    EXPECT_EQ(ParsePiece(Bytes(c.pdu), &piece), c.fault) << c.what;
  }
}

TEST(CodecSystemStatus, ABlockMustBeAsLongAsItsHeaderSays) {
  struct Case {
    const char* what;
    const char* block;
    Fault fault;
  } cases[] = {
      {"two 4-byte records", "00 74 00 00 00 04 00 02 00 01 01 00 00 04 01 00", Fault::kNone},
      {"no record", "00 A0 00 00 00 14 00 00", Fault::kNone},
      {"a record short", "00 74 00 00 00 04 00 02 00 01 01 00", Fault::kListRecords},
      {"a byte too many", "00 74 00 00 00 04 00 01 00 01 01 00 00", Fault::kListRecords},
      {"a header cut short", "00 74 00 00 00 04 00", Fault::kTruncated},
      // The header alone (extract 0xF): the count says how many records the list holds.
      {"header only", "0F 11 00 00 00 1C 00 03", Fault::kNone},
      {"header only with records", "0F 11 00 00 00 1C 00 01 00 01", Fault::kListRecords},
  };
  for (const Case& c : cases) {
    ListHeader header;
    EXPECT_EQ(CheckListBlock(Bytes(c.block), &header), c.fault) << c.what;
  }
}

TEST(CodecSystemStatus, EveryTruncationOfAPieceFails) {
  ForEachPrefix(Bytes(kFirstPiece), [](std::string_view cut, size_t n) {
    ListPiece piece;
    EXPECT_NE(ParsePiece(cut, &piece), Fault::kNone) << "prefix " << n;
  });
}

TEST(CodecSystemStatus, EverySingleByteCorruptionFailsOrStaysInside) {
  ForEachCorruption(Bytes(kFirstPiece), [](std::string_view corrupt, size_t pos, int value) {
    ListPiece piece;
    if (ParsePiece(corrupt, &piece) != Fault::kNone) return;
    S7Pdu s7;
    ASSERT_EQ(ParseS7Pdu(corrupt, &s7), Fault::kNone);
    // The piece's bytes lie in the data part after the item header, and a refused piece or a
    // failed item carries none.
    if (piece.bytes.empty()) return;
    EXPECT_EQ(piece.error, 0) << pos << " = " << value;
    EXPECT_EQ(piece.return_code, kItemSuccess) << pos << " = " << value;
    EXPECT_EQ(piece.bytes.data(), s7.data.data() + 4) << pos << " = " << value;
    EXPECT_EQ(piece.bytes.size(), s7.data.size() - 4) << pos << " = " << value;
  });
}

}  // namespace
}  // namespace drovik
