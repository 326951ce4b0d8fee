// One system status list being read: the pieces of its answer joined as they come, each checked
// against the list asked for and the pieces before it, so that a list ends either whole and
// fitting its own header or with the error code of what went wrong, never with a wrong block.
#ifndef DROVIK_CLIENT_LIST_JOIN_H_
#define DROVIK_CLIENT_LIST_JOIN_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/system_status.h"

namespace drovik {

class ListJoin {
 public:
  // Starts a list: `list_id` and `index` as asked, `capacity` the bytes the caller's buffer
  // holds. Keeps the joined bytes' storage from list to list.
  void Start(uint16_t list_id, uint16_t index, size_t capacity);

  // Takes the next piece of the answer. Returns 0 with *more set when the piece continues the
  // list (true: ask for the next piece; false: the block is whole and fits its header), or the
  // code that ends the list:
  //   ListRefusedCode(error)   the piece carries the controller's error code;
  //   kErrListNotAvailable     its data item says the list is not there (no error code);
  //   kErrListMalformed        a piece with another sequence number or data unit reference than
  //                            the first, an empty piece that says more follow, a header that
  //                            names another list or index, or a block that does not fit its
  //                            header (fault() says which);
  //   kErrListTooLong          the block would exceed DROVIK_MAX_LIST_BYTES;
  //   kErrListBufferTooSmall   the header announces more bytes than `capacity` (needed() says
  //                            how many); no further piece is taken.
  int Take(const ListPiece& piece, bool* more);

  // The sequence number and data unit reference of the answer, as its first piece gave them.
  uint8_t sequence() const { return sequence_; }
  uint8_t data_unit_ref() const { return data_unit_ref_; }
  // The block joined so far; the whole list once Take has returned 0 with *more false.
  const std::string& block() const { return block_; }
  // The bytes the block needs, after kErrListBufferTooSmall.
  size_t needed() const { return announced_; }
  // Which check a malformed list failed.
  Fault fault() const { return fault_; }

 private:
  int Malformed(Fault fault);
  // Checks the header once its 8 bytes have arrived; 0 or the code that ends the list.
  int CheckHeader();

  uint16_t list_id_ = 0;
  uint16_t index_ = 0;
  size_t capacity_ = 0;
  bool started_ = false;  // the first piece has come
  uint8_t sequence_ = 0;
  uint8_t data_unit_ref_ = 0;
  bool header_checked_ = false;
  size_t announced_ = 0;  // the block's size by its header, once checked
  Fault fault_ = Fault::kNone;
  std::string block_;
};

}  // namespace drovik

#endif  // DROVIK_CLIENT_LIST_JOIN_H_
