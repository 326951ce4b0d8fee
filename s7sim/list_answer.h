// The system status list exchange of one connection: a list built (status_lists.h) and the
// list faults applied (faults.h), then cut into answer pieces that fit the PDU, and the
// list_piece_size fault, the pieces after the first kept until the client asks for them.
#ifndef S7SIM_LIST_ANSWER_H
#define S7SIM_LIST_ANSWER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "s7/src/codec/system_status.h"
#include "s7sim/config.h"

namespace s7sim {

// The answers of a connection whose later pieces the client has not asked for yet.
struct TListExchanges {
  struct TPending {
    uint8_t Sequence = 0;
    std::string Rest;  // the bytes of the list not sent yet
  };
  uint8_t LastSequence = 0;             // the sequence number of the last answer
  uint8_t LastDataUnit = 0;             // the data unit reference of the last answer in pieces
  std::map<uint8_t, TPending> Pending;  // by data unit reference
};

// The S7 PDU that answers a list request with PDU reference `pdu_ref` on a connection of
// `pdu_length`: a first request gets the list's first piece (all of it when it fits, with data
// unit reference 0) or its refusal; a follow-up the next piece of the answer it names, or a
// refusal (0xD401) when no answer of that sequence number and data unit reference waits.
std::string AnswerListRequest(const TSimConfig& config, TListExchanges* exchanges, uint16_t pdu_ref,
                              const drovik::ListRequest& request, size_t pdu_length);

}  // namespace s7sim

#endif  // S7SIM_LIST_ANSWER_H
