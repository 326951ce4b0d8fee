#include "s7sim/connect_answer.h"

#include <algorithm>
#include <bit>

#include "s7/src/codec/iso_transport.h"

namespace s7sim {
namespace {

using namespace drovik;

// Our own COTP reference; any non-zero value does.
constexpr uint16_t kServerReference = 0x0044;

// The TPDU size code of the confirm: the client's wish (1024 bytes when it names none), held to
// 1024 bytes or to a smaller tpdu_size; a tpdu_size above 1024 and a tpdu_code as they stand.
uint8_t ConfirmedTpduCode(const TSimFaults& faults, std::optional<uint8_t> wish) {
  if (faults.TpduCode >= 0) return static_cast<uint8_t>(faults.TpduCode);
  // A size code is the power of two of the size; tpdu_size takes only powers of two.
  const auto limit = static_cast<unsigned>(faults.TpduLimit);
  const auto largest =
      static_cast<uint8_t>(limit == 0 ? kCotpTpduSize1024 : std::countr_zero(limit));
  if (largest > kCotpTpduSize1024) return largest;
  return std::min(wish.value_or(kCotpTpduSize1024), largest);
}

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
  const uint8_t code = ConfirmedTpduCode(config.Faults, request.tpdu_size);
  confirm.tpdu_size = code;
  if (code >= kCotpTpduSizeMin && code <= kCotpTpduSizeMax) answer.TpduSize = size_t{1} << code;
  answer.Verdict = TConnectVerdict::Confirm;
  answer.Tpdu = BuildCotpConnection(confirm);
  return answer;
}

}  // namespace s7sim
