#include "s7/src/codec/setup.h"

#include "s7/src/codec/coding.h"
#include "s7/src/codec/s7_pdu.h"

namespace drovik {

void PutSetupParam(std::string* dst, const SetupParams& p) {
  PutU8(dst, kFuncSetupCommunication);
  PutU8(dst, 0);
  PutU16(dst, p.max_amq_calling);
  PutU16(dst, p.max_amq_called);
  PutU16(dst, p.pdu_length);
}

Fault GetSetupParam(std::string_view param, SetupParams* p) {
  uint8_t function, reserved;
  SetupParams out;
  if (!GetU8(&param, &function)) return Fault::kTruncated;
  if (function != kFuncSetupCommunication) return Fault::kS7Function;
  if (!GetU8(&param, &reserved) || !GetU16(&param, &out.max_amq_calling) ||
      !GetU16(&param, &out.max_amq_called) || !GetU16(&param, &out.pdu_length)) {
    return Fault::kTruncated;
  }
  if (!param.empty()) return Fault::kTrailingBytes;
  *p = out;
  return Fault::kNone;
}

std::string BuildSetupJob(uint16_t pdu_ref, uint16_t pdu_length, uint16_t parallel_jobs) {
  SetupParams p;
  p.max_amq_calling = parallel_jobs;
  p.max_amq_called = parallel_jobs;
  p.pdu_length = pdu_length;
  std::string param;
  PutSetupParam(&param, p);
  return BuildS7Pdu(kRosctrJob, pdu_ref, param, {});
}

}  // namespace drovik
