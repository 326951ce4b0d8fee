#include "s7sim/connect_answer.h"

#include <algorithm>

#include "s7/src/codec/iso_transport.h"

namespace s7sim {
namespace {

using namespace drovik;

// Our own COTP reference; any non-zero value does.
constexpr uint16_t kServerReference = 0x0044;

}  // namespace

TConnectAnswer AnswerConnectRequest(const TSimConfig& config, std::string_view tpdu) {
  CotpConnection request;
  TConnectAnswer answer;
  if (ParseCotpConnection(tpdu, &request) != Fault::kNone || request.code != kCotpCr) {
    return answer;
  }
  bool accepted = request.calling_tsap && request.called_tsap &&
                  AcceptsTsaps(config, *request.calling_tsap, *request.called_tsap);
  if (!accepted) {
    if (config.TsapReject == TTsapReject::DisconnectRequest) {
      answer.Verdict = TConnectVerdict::Disconnect;
      answer.Tpdu = BuildCotpDisconnect(
          CotpDisconnect{request.src_ref, kServerReference, kCotpReasonRefused});
    }
    return answer;
  }
  CotpConnection confirm = request;
  confirm.code = kCotpCc;
  confirm.dst_ref = request.src_ref;
  confirm.src_ref = kServerReference;
  confirm.class_option = 0;
  uint8_t largest = kCotpTpduSize1024;
  while (config.Faults.TpduLimit > 0 &&
         (size_t{1} << largest) > static_cast<size_t>(config.Faults.TpduLimit)) {
    --largest;
  }
  confirm.tpdu_size = std::min(request.tpdu_size.value_or(kCotpTpduSize1024), largest);
  answer.TpduSize = size_t{1} << *confirm.tpdu_size;
  answer.Verdict = TConnectVerdict::Confirm;
  answer.Tpdu = BuildCotpConnection(confirm);
  return answer;
}

}  // namespace s7sim
