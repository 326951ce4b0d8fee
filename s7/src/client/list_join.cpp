#include "s7/src/client/list_join.h"

#include "drovik.h"
#include "s7/src/client/errors.h"

namespace drovik {

void ListJoin::Start(uint16_t list_id, uint16_t index, size_t capacity) {
  list_id_ = list_id;
  index_ = index;
  capacity_ = capacity;
  started_ = false;
  sequence_ = 0;
  data_unit_ref_ = 0;
  header_checked_ = false;
  announced_ = 0;
  fault_ = Fault::kNone;
  block_.clear();
}

int ListJoin::Malformed(Fault fault) {
  fault_ = fault;
  return kErrListMalformed;
}

int ListJoin::CheckHeader() {
  ListHeader header;
  if (GetListHeader(block_, &header) != Fault::kNone) return 0;  // not all there yet
  header_checked_ = true;
  if (header.list_id != list_id_ || header.index != index_) return Malformed(Fault::kListHeader);
  announced_ = ListBlockSize(header);
  if (announced_ > DROVIK_MAX_LIST_BYTES) return kErrListTooLong;
  // Known from the header alone: the pieces still to come are not asked for.
  if (announced_ > capacity_) return kErrListBufferTooSmall;
  return 0;
}

int ListJoin::Take(const ListPiece& piece, bool* more) {
  if (piece.error != 0) return ListRefusedCode(piece.error);
  if (piece.return_code != kItemSuccess) return kErrListNotAvailable;
  if (!started_) {
    started_ = true;
    sequence_ = piece.sequence;
    data_unit_ref_ = piece.data_unit_ref;
  } else if (piece.sequence != sequence_ || piece.data_unit_ref != data_unit_ref_) {
    return Malformed(Fault::kListPieces);
  }
  // A piece that adds nothing and asks for more would keep the exchange going for ever.
  if (!piece.last && piece.bytes.empty()) return Malformed(Fault::kListPieces);
  if (block_.size() + piece.bytes.size() > DROVIK_MAX_LIST_BYTES) return kErrListTooLong;
  block_.append(piece.bytes);
  if (!header_checked_) {
    const int rc = CheckHeader();
    if (rc != 0) return rc;
  }
  if (header_checked_ && block_.size() > announced_) return Malformed(Fault::kListRecords);
  if (!piece.last) {
    *more = true;
    return 0;
  }
  if (!header_checked_ || block_.size() != announced_) return Malformed(Fault::kListRecords);
  *more = false;
  return 0;
}

}  // namespace drovik
