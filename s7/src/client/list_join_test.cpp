#include "s7/src/client/list_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drovik.h"
#include "s7/src/client/errors.h"
#include "s7/src/codec/test_frames.h"

namespace drovik {
namespace {

using test::Bytes;

// The LED list with two records: SF on, RUN on.
const std::string kLeds = Bytes("00 74 00 00 00 04 00 02 00 01 01 00 00 04 01 00");

struct Piece {
  uint8_t sequence;
  uint8_t data_unit_ref;
  bool last;
  std::string bytes;
  uint16_t error = 0;
  uint8_t return_code = kItemSuccess;
};

// Feeds the pieces to a join of list 0x0074 index 0 into `capacity` bytes until one ends it;
// returns the code that ended it, or 0 when the last piece made the list whole.
int Join(const std::vector<Piece>& pieces, size_t capacity, ListJoin* join) {
  join->Start(0x0074, 0, capacity);
  for (const Piece& p : pieces) {
    ListPiece piece;
    piece.sequence = p.sequence;
    piece.data_unit_ref = p.data_unit_ref;
    piece.last = p.last;
    piece.error = p.error;
    piece.return_code = p.return_code;
    piece.bytes = p.bytes;
    bool more = false;
    const int rc = join->Take(piece, &more);
    if (rc != 0) return rc;
    EXPECT_EQ(more, !p.last);
    if (!more) return 0;
  }
  ADD_FAILURE() << "the pieces ran out before the list ended";
  return -1;
}

TEST(ListJoin, PiecesOfAnySizeJoinToTheList) {
  for (size_t size = 1; size <= kLeds.size(); ++size) {
    std::vector<Piece> pieces;
    for (size_t at = 0; at < kLeds.size(); at += size) {
      pieces.push_back(Piece{4, 9, at + size >= kLeds.size(), kLeds.substr(at, size)});
    }
    ListJoin join;
    ASSERT_EQ(Join(pieces, 100, &join), 0) << "pieces of " << size;
    EXPECT_EQ(join.block(), kLeds) << "pieces of " << size;
    EXPECT_EQ(join.sequence(), 4);
    EXPECT_EQ(join.data_unit_ref(), 9);
  }
}

TEST(ListJoin, AListThatCannotBeUsedEndsWithItsOwnCode) {
  const std::string head = kLeds.substr(0, 10);
  const std::string tail = kLeds.substr(10);
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    size_t capacity;
    int code;
    Fault fault;
  } cases[] = {
      {"refused", {{1, 0, true, "", 0xD401}}, 100, kErrListNotAvailable, Fault::kNone},
      {"refused with another code",
       {{1, 0, true, "", 0xD406}},
       100,
       ListRefusedCode(0xD406),
       Fault::kNone},
      {"refused after a first piece",
       {{1, 5, false, head}, {1, 5, true, "", 0xD401}},
       100,
       kErrListNotAvailable,
       Fault::kNone},
      {"a failed data item", {{1, 0, true, "", 0, 0x0A}}, 100, kErrListNotAvailable, Fault::kNone},
      {"another sequence number",
       {{1, 5, false, head}, {2, 5, true, tail}},
       100,
       kErrListMalformed,
       Fault::kListPieces},
      {"another data unit",
       {{1, 5, false, head}, {1, 6, true, tail}},
       100,
       kErrListMalformed,
       Fault::kListPieces},
      {"an empty piece with more to come",
       {{1, 5, false, head}, {1, 5, false, ""}},
       100,
       kErrListMalformed,
       Fault::kListPieces},
      {"another list",
       {{1, 0, true, Bytes("00 75 00 00 00 04 00 00")}},
       100,
       kErrListMalformed,
       Fault::kListHeader},
      {"another index",
       {{1, 0, true, Bytes("00 74 00 01 00 04 00 00")}},
       100,
       kErrListMalformed,
       Fault::kListHeader},
      {"a record short",
       {{1, 0, true, kLeds.substr(0, 12)}},
       100,
       kErrListMalformed,
       Fault::kListRecords},
      {"a byte too many",
       {{1, 5, false, kLeds}, {1, 5, true, "x"}},
       100,
       kErrListMalformed,
       Fault::kListRecords},
      {"last before the header is whole",
       {{1, 0, true, kLeds.substr(0, 5)}},
       100,
       kErrListMalformed,
       Fault::kListRecords},
      {"more than the library takes",
       {{1, 0, true, Bytes("00 74 00 00 FF FF 00 02")}},
       1 << 20,
       kErrListTooLong,
       Fault::kNone},
      // Known from the header alone: the rest is not waited for.
      {"a buffer too small",
       {{1, 5, false, head}},
       kLeds.size() - 1,
       kErrListBufferTooSmall,
       Fault::kNone},
  };
  for (const Case& c : cases) {
    ListJoin join;
    EXPECT_EQ(Join(c.pieces, c.capacity, &join), c.code) << c.what;
    EXPECT_EQ(join.fault(), c.fault) << c.what;
  }
  ListJoin join;
  ASSERT_EQ(Join({{1, 0, true, kLeds.substr(0, 8)}}, 3, &join), kErrListBufferTooSmall);
  EXPECT_EQ(join.needed(), kLeds.size());
}

}  // namespace
}  // namespace drovik
