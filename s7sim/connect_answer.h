// The simulated controller's answer to a COTP connection request: a connection confirm, or a
// refusal as real controllers give it when the called TSAP names no station of theirs.
#ifndef S7SIM_CONNECT_ANSWER_H
#define S7SIM_CONNECT_ANSWER_H

#include <cstddef>
#include <string>
#include <string_view>

#include "s7sim/config.h"

namespace s7sim {

enum class TConnectVerdict {
  Confirm,     // send Tpdu (a CC) and go on with S7 PDUs
  Disconnect,  // send Tpdu (a DR, reason 0x88), then close
  Close,       // close without a word
};

struct TConnectAnswer {
  TConnectVerdict Verdict = TConnectVerdict::Close;
  std::string Tpdu;        // without the TPKT header
  size_t TpduSize = 1024;  // the largest TPDU granted; longer replies go out in segments
};

// Answers the first TPDU of a connection. Anything but a well-formed CR is closed; a CR whose
// TSAPs the config does not accept is refused the way the config's tsap_reject says. The CC
// echoes the TSAPs and grants a TPDU size of at most 1024 bytes, or what the tpdu_size and
// tpdu_code faults say.
TConnectAnswer AnswerConnectRequest(const TSimConfig& config, std::string_view tpdu);

}  // namespace s7sim

#endif  // S7SIM_CONNECT_ANSWER_H
