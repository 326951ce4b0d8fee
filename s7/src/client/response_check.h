// The client's judgement of a controller's reply to one of its jobs: the reply checked against
// the request (PDU reference, ROSCTR, function, item count) with the codec's parsers, and the
// outcome given as 0 or an error code of errors.h. Malformed replies give kErrProtocol with the
// failed check in *why (when why is not null); controller errors give the header-error or item
// codes.
#ifndef DROVIK_CLIENT_RESPONSE_CHECK_H_
#define DROVIK_CLIENT_RESPONSE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "s7/src/codec/clock.h"
#include "s7/src/codec/fault.h"
#include "s7/src/codec/read_var.h"
#include "s7/src/codec/setup.h"
#include "s7/src/codec/system_status.h"

namespace drovik {

// The PDU reference of a reply whose S7 header can be read; false when it cannot.
bool PeekPduRef(std::string_view pdu, uint16_t* ref);
// A setup response: ROSCTR 3 with error 0, the setup parameter, no data.
int ParseSetupResponse(std::string_view pdu, uint16_t pdu_ref, SetupParams* granted,
                       Fault* why = nullptr);
// A read response to a job of `item_count` items: header error, function and item count checked,
// every item parsed (its return code left for the caller).
int ParseReadResponse(std::string_view pdu, uint16_t pdu_ref, size_t item_count,
                      std::vector<ItemData>* items, Fault* why = nullptr);
// Checks one item of a byte read: its return code (an item error code when not 0xFF), a
// transport size of BYTE (length in bits) or octet string, and exactly `size` bytes of data.
int TakeReadBytes(const ItemData& item, size_t size, std::string_view* bytes, Fault* why = nullptr);
// Judges one item of a multi-item byte read, where an item's failure is that item's result and
// not the job's: returns 0 with *item_result set to 0 (and *bytes to exactly `size` bytes) or to
// the item error code of a failed item, judged as TakeReadBytes judges it (the return code
// decides, whatever the item's transport size); returns kErrProtocol for a read item that
// TakeReadBytes rejects.
int JudgeReadItem(const ItemData& item, size_t size, std::string_view* bytes, int* item_result,
                  Fault* why = nullptr);
// A piece of a system status list answer: a userdata response for group CPU functions / read
// list, parsed as ParseListAnswer does (its refusal and last-piece flag left for the caller).
// A list answer can be used only when it is a well-formed S7 PDU; a malformed one is a protocol
// error as any other, but for a last-piece flag other than 00 and 01, kErrListMalformed. A
// controller that answers with an ack (ROSCTR 2 or 3) that carries an error class and code
// refuses the list with that header error.
int ParseListResponse(std::string_view pdu, uint16_t pdu_ref, ListPiece* piece,
                      Fault* why = nullptr);
// A clock response: userdata response for group time / read clock, error 0, data FF 09 00 0A.
int ParseReadClockResponse(std::string_view pdu, uint16_t pdu_ref, PlcClock* clock,
                           Fault* why = nullptr);

}  // namespace drovik

#endif  // DROVIK_CLIENT_RESPONSE_CHECK_H_
