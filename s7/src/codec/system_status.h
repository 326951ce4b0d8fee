// The system status list read: a userdata exchange of group CPU functions, subfunction "read
// list", which asks the controller for facts about itself (operating mode, LEDs, diagnostic
// buffer, identity, connections) by list ID and index. A long answer comes in pieces; the
// reader asks for each next piece with a follow-up request until the last one.
//
// First request:
//   parameter  00 01 12 04 11 44 01 00          (request, type request | group 4, subfunction 1)
//   data       FF 09 00 04 | list ID (2) | index (2)
// Follow-up request, for the next piece of an answer:
//   parameter  00 01 12 08 12 44 01 seq | dur | 00 | 00 00
//   data       0A 00 00 00
// Answer piece:
//   parameter  00 01 12 08 12 84 01 seq | dur | last | error (2)
//   data       FF 09 len (2) | len bytes of the list block      when error is 0
//              0A 00 00 00                                      when the list is refused
//   seq   the sequence number the controller gave the exchange; a follow-up names it again
//   dur   the data unit reference, the same in every piece of one answer
//   last  00: this piece ends the answer; 01: more pieces follow
//   error 0, or why the controller does not give the list (0xD401: not available)
// The pieces joined form the list block:
//   +-------------+-----------+--------------------------+--------------+-----------------------+
//   | list ID (2) | index (2) | record length in bytes(2)| record count | record count x records|
//   +-------------+-----------+--------------------------+--------------+-----------------------+
// A list ID whose partial list extract number (bits 8 to 11) is 0xF asks for the header alone:
// its count says how many records the list holds, and none follow.
#ifndef DROVIK_CODEC_SYSTEM_STATUS_H_
#define DROVIK_CODEC_SYSTEM_STATUS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/protocol.h"
#include "s7/src/codec/user_data.h"

namespace drovik {

// S7 PDU of the first request for a list.
std::string BuildListRequest(uint16_t pdu_ref, uint16_t list_id, uint16_t index);
// S7 PDU asking for the next piece of the answer whose pieces carry `sequence` and
// `data_unit_ref`.
std::string BuildListFollowUp(uint16_t pdu_ref, uint8_t sequence, uint8_t data_unit_ref);

// A list request as the controller reads it: the first request (list ID and index) or a
// follow-up (sequence and data unit reference of the answer it continues).
struct ListRequest {
  bool follow_up = false;
  uint16_t list_id = 0;
  uint16_t index = 0;
  uint8_t sequence = 0;
  uint8_t data_unit_ref = 0;
};
// True when a userdata parameter names the read of a list, first request or follow-up.
bool IsListRequest(const UserDataParam& param);
// Reads the data part of a request whose parameter IsListRequest accepts.
Fault GetListRequest(const UserDataParam& param, std::string_view data, ListRequest* request);

// One piece of an answer.
struct ListPiece {
  uint8_t sequence = 0;
  uint8_t data_unit_ref = 0;
  bool last = true;
  uint16_t error = 0;                  // not 0: the list is refused, no bytes follow
  uint8_t return_code = kItemSuccess;  // of the data item; not 0xFF: no bytes
  std::string_view bytes;              // the piece of the list block (a view into the data)
};
// S7 PDU of an answer piece: the bytes as an octet string when error is 0, else no payload.
std::string BuildListAnswer(uint16_t pdu_ref, const ListPiece& piece);
// Reads the parameter and data parts of an answer piece: a userdata response of group CPU
// functions, subfunction read list, with its four response bytes and a last-piece flag of 00 or
// 01; one data item whose length covers exactly the rest, an octet string when it carries bytes.
// A refused list (error not 0) or a failed item (return code not 0xFF) carries no bytes,
// whatever its data item holds.
Fault ParseListAnswer(std::string_view param, std::string_view data, ListPiece* piece);

struct ListHeader {
  uint16_t list_id = 0;
  uint16_t index = 0;
  uint16_t record_length = 0;
  uint16_t record_count = 0;
};
void PutListHeader(std::string* dst, const ListHeader& header);
// Reads the header at the front of a list block (kTruncated when it is shorter than 8 bytes).
Fault GetListHeader(std::string_view block, ListHeader* header);
// True for a list ID that asks for the header alone (extract number 0xF).
bool IsHeaderOnlyList(uint16_t list_id);
// The bytes of the block the header announces: the header, and record length x record count
// bytes of records unless the list is one of the header alone.
size_t ListBlockSize(const ListHeader& header);
// Checks a whole list block: its header, and that it is exactly as long as the header
// announces (kListRecords otherwise).
Fault CheckListBlock(std::string_view block, ListHeader* header);

}  // namespace drovik

#endif  // DROVIK_CODEC_SYSTEM_STATUS_H_
