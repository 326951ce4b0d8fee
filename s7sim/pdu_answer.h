// The simulated controller's answers to S7 PDUs: setup communication, read var, the clock read
// and the system status lists (list_answer.h). Pure functions over bytes; the session
// (session.h) moves them over the socket and adds the transport faults.
#ifndef S7SIM_PDU_ANSWER_H
#define S7SIM_PDU_ANSWER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "s7sim/config.h"
#include "s7sim/list_answer.h"

namespace s7sim {

// What an answer depends on besides the config.
struct TSessionState {
  bool SetupDone = false;
  uint16_t PduLength = 0;  // granted in the setup
  int ParallelJobs = 1;    // jobs the client may keep in flight: the AmQ calling granted
  TListExchanges Lists;    // list answers whose later pieces wait for the client
};

// The S7 PDU that answers `pdu`, or nothing when the request is so broken (no S7 header, lengths
// that do not add up, a response type from the client) that the connection must be closed.
// The setup grants the smaller of the client's wish (0 counts as 1) and the configured
// parallel jobs in each AmQ field, and the smaller of the wished and configured PDU length.
// Requests that parse but cannot be served get an S7 error answer:
//   - a job other than setup before the setup, an unknown function: ROSCTR 2, 0x81 0x04
//   - a request larger than the PDU, a read var parameter that is not 2 + 12 * items long, no
//     items or more than fit the PDU (or than the max_items fault allows), an answer that would
//     not fit the PDU: ROSCTR 2, 0x85 0x00
//   - a userdata request other than the clock read and the list read: userdata answer with
//     error 0x8104
// A list request is answered as list_answer.h says.
// Each read item gets its own return code: 0x05 for a malformed item, a bit number on a byte
// access, or a range beyond the area (a counter or timer past the last one included); 0x06 for a
// counter or timer transport size outside its own area (and the other way round) and unknown
// transport sizes;
// 0x0A for an unknown area or a missing data block; or the code an item_rc fault forces, or in a
// job of several items the alternate_item_rc fault for every second item. Jobs of several items
// are misanswered as the multi_item_reply fault says, but for close and silence, which the
// session carries out.
// True when `pdu` is a read var job of more than one item.
bool IsMultiItemRead(std::string_view pdu);

std::optional<std::string> AnswerPdu(const TSimConfig& config, TSessionState* state,
                                     std::string_view pdu);

}  // namespace s7sim

#endif  // S7SIM_PDU_ANSWER_H
