// Setup communication: the first S7 job of a connection, which negotiates the PDU length.
#ifndef DROVIK_CODEC_SETUP_H_
#define DROVIK_CODEC_SETUP_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/protocol.h"

namespace drovik {

struct SetupParams {
  uint16_t max_amq_calling = 1;
  uint16_t max_amq_called = 1;
  uint16_t pdu_length = kRequestedPduLength;
};
// F0 00 calling(2) called(2) pdu(2): the parameter of the job and of the response alike.
void PutSetupParam(std::string* dst, const SetupParams& p);
Fault GetSetupParam(std::string_view param, SetupParams* p);
// S7 PDU of the setup job, asking for `parallel_jobs` in both AmQ fields.
std::string BuildSetupJob(uint16_t pdu_ref, uint16_t pdu_length, uint16_t parallel_jobs);

}  // namespace drovik

#endif  // DROVIK_CODEC_SETUP_H_
