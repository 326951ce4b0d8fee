#include "s7sim/status_lists.h"

#include <gtest/gtest.h>

#include "s7/src/codec/s7_pdu.h"
#include "s7/src/codec/system_status.h"
#include "s7sim/list_answer.h"
#include "s7sim/test_bytes.h"

namespace s7sim {
namespace {

using testing::Hex;
using testing::ToHex;

TSimConfig Config(const std::string& text) {
  TSimConfig config = DefaultConfig();
  std::string error;
  EXPECT_TRUE(ParseConfig(text, &config, &error)) << error;
  return config;
}

// Records laid out as the public documentation of the lists has them (and as Wireshark's S7COMM
// dissector reads them; the wire conformance test checks that on the wire).
TEST(StatusListsTest, RecordsAsTheDocumentationLaysThemOut) {
  const TSimConfig config = Config(
      "state stop 0x4303\nclock 2023-05-06 07:08:09.250\nprotection 2\nmode_switch stop\n"
      "checksums 0x1234 0x5678 0x9ABC 0xDEF0\nconnections 3 16\nfirmware V3.2.8\n");
  struct Case {
    uint16_t list_id;
    uint16_t index;
    const char* block;
  } cases[] = {
      // Stopped by the mode switch, coming from RUN; the time stamp a Saturday.
      {0x0424, 0,
       "04 24 00 00 00 14 00 01 43 03 FF 84 00 00 00 00 00 00 00 00 "
       "23 05 06 07 08 09 25 07"},
      {0x0111, 7,
       "01 11 00 07 00 1C 00 01 00 07 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
       "20 20 20 20 00 00 56 03 02 08"},
      {0x0132, 4,
       "01 32 00 04 00 28 00 01 00 04 00 01 00 02 00 02 00 03 00 00 00 00 00 01 "
       "34 12 78 56 BC 9A F0 DE 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {0x0132, 1,
       "01 32 00 01 00 28 00 01 00 01 00 01 00 01 00 03 00 00 00 00 00 00 00 0D "
       "00 02 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {0x0131, 1,
       "01 31 00 01 00 28 00 01 00 01 00 F0 00 10 00 02 DC 6C 00 00 00 00 00 00 00 00 "
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      // In STOP the STOP LED is lit and RUN is dark.
      {0x0174, 5, "01 74 00 05 00 04 00 01 00 05 01 00"},
      {0x0174, 4, "01 74 00 04 00 04 00 01 00 04 00 00"},
      {0x01A0, 1,
       "01 A0 00 01 00 14 00 01 43 02 00 00 00 00 00 00 00 00 00 00 "
       "22 01 18 07 58 30 00 03"},
  };
  for (const Case& c : cases) {
    const TListAnswer answer = BuildStatusList(config, c.list_id, c.index);
    EXPECT_EQ(answer.Error, 0) << std::hex << c.list_id;
    EXPECT_EQ(ToHex(answer.Block), ToHex(Hex(c.block))) << std::hex << c.list_id;
  }
}

TEST(StatusListsTest, EachModelGivesItsListsAndRefusesTheRest) {
  struct Case {
    const char* model;
    uint16_t list_id;
    uint16_t index;
    uint16_t error;
  } cases[] = {
      {"s7-300", 0x00A0, 0, 0},
      {"s7-300", 0x0132, 8, kListIndexNotAvailable},
      {"s7-300", 0x0111, 2, kListIndexNotAvailable},
      {"s7-300", 0x0019, 0, kListNotAvailable},
      {"s7-1200", 0x0011, 0, 0},
      {"s7-1200", 0x0074, 0, kListNotAvailable},
      {"s7-1200", 0x00A0, 0, kListNotAvailable},
      {"s7-1500", 0x00A0, 0, 0},
      {"s7-1500", 0x0132, 4, kListNotAvailable},
      {"logo", 0x0424, 0, kListNotAvailable},
  };
  for (const Case& c : cases) {
    const TListAnswer answer =
        BuildStatusList(Config(std::string("model ") + c.model), c.list_id, c.index);
    EXPECT_EQ(answer.Error, c.error) << c.model << " " << std::hex << c.list_id;
    if (c.error == 0) {
      drovik::ListHeader header;
      EXPECT_EQ(drovik::CheckListBlock(answer.Block, &header), drovik::Fault::kNone);
    }
  }
}

// Asks for a list as a client does: the first request, then follow-ups until the last piece.
// Returns the joined pieces, the error of a refusal as "refused XXXX".
std::string Exchange(const TSimConfig& config, uint16_t list_id, size_t pdu,
                     size_t* pieces = nullptr) {
  TListExchanges exchanges;
  drovik::ListRequest request{false, list_id, 0, 0, 0};
  std::string joined;
  for (size_t n = 1; n < 1000; ++n) {
    drovik::S7Pdu s7;
    drovik::ListPiece piece;
    const std::string answer = AnswerListRequest(config, &exchanges, 1, request, pdu);
    EXPECT_LE(answer.size(), pdu);
    EXPECT_EQ(drovik::ParseS7Pdu(answer, &s7), drovik::Fault::kNone);
    EXPECT_EQ(drovik::ParseListAnswer(s7.param, s7.data, &piece), drovik::Fault::kNone);
    if (piece.error != 0)
      return "refused " + ToHex(std::string{char(piece.error >> 8), char(piece.error)});
    joined.append(piece.bytes);
    if (piece.last) {
      if (pieces != nullptr) *pieces = n;
      EXPECT_TRUE(exchanges.Pending.empty());
      return joined;
    }
    request = drovik::ListRequest{true, 0, 0, piece.sequence, piece.data_unit_ref};
  }
  return "never ends";
}

TEST(StatusListsTest, AnswersComeInPiecesThatFitThePduAndTheFault) {
  std::string diag;
  for (int i = 0; i < 12; ++i) diag += "diag 0x4302 2022-01-18 07:00:00\n";
  const TSimConfig config = Config(diag);
  const std::string whole = BuildStatusList(config, 0x00A0, 0).Block;
  ASSERT_EQ(whole.size(), 8u + 12 * 20);
  size_t pieces = 0;
  EXPECT_EQ(Exchange(config, 0x00A0, 480, &pieces), whole);
  EXPECT_EQ(pieces, 1u);
  EXPECT_EQ(Exchange(config, 0x00A0, 240, &pieces), whole);
  EXPECT_EQ(pieces, 2u);
  const TSimConfig small_pieces = Config(diag + "list_piece_size 7\n");
  EXPECT_EQ(Exchange(small_pieces, 0x00A0, 240, &pieces), whole);
  EXPECT_EQ(pieces, (whole.size() + 6) / 7);

  // A follow-up for an answer that does not wait is refused.
  TListExchanges exchanges;
  const std::string answer = AnswerListRequest(config, &exchanges, 1, {true, 0, 0, 1, 9}, 240);
  drovik::S7Pdu s7;
  drovik::ListPiece piece;
  ASSERT_EQ(drovik::ParseS7Pdu(answer, &s7), drovik::Fault::kNone);
  ASSERT_EQ(drovik::ParseListAnswer(s7.param, s7.data, &piece), drovik::Fault::kNone);
  EXPECT_EQ(piece.error, kListNotAvailable);
}

TEST(StatusListsTest, FaultsRefuseOrSpoilAList) {
  const TSimConfig config = Config("refuse_list 0x0011\nmalformed_list 0x0074\n");
  EXPECT_EQ(Exchange(config, 0x0111, 240), "refused D4 01");
  EXPECT_EQ(Exchange(config, 0x0424, 240), BuildStatusList(config, 0x0424, 0).Block);
  const std::string spoilt = Exchange(config, 0x0074, 240);
  drovik::ListHeader header;
  EXPECT_EQ(drovik::CheckListBlock(spoilt, &header), drovik::Fault::kListRecords);
  EXPECT_EQ(spoilt.substr(8), BuildStatusList(config, 0x0074, 0).Block.substr(8));
}

}  // namespace
}  // namespace s7sim
