#include "s7/src/codec/s7_pdu.h"

#include "s7/src/codec/coding.h"

namespace drovik {

size_t S7HeaderSize(uint8_t rosctr) {
  switch (rosctr) {
    case kRosctrJob:
    case kRosctrUserData:
      return kS7HeaderSizeShort;
    case kRosctrAck:
    case kRosctrAckData:
      return kS7HeaderSizeLong;
    default:
      return 0;
  }
}

void PutS7Header(std::string* dst, uint8_t rosctr, uint16_t pdu_ref, size_t param_size,
                 size_t data_size, uint8_t error_class, uint8_t error_code) {
  PutU8(dst, kS7ProtocolId);
  PutU8(dst, rosctr);
  PutU16(dst, 0);
  PutU16(dst, pdu_ref);
  PutU16(dst, static_cast<uint16_t>(param_size));
  PutU16(dst, static_cast<uint16_t>(data_size));
  if (S7HeaderSize(rosctr) == kS7HeaderSizeLong) {
    PutU8(dst, error_class);
    PutU8(dst, error_code);
  }
}

std::string BuildS7Pdu(uint8_t rosctr, uint16_t pdu_ref, std::string_view param,
                       std::string_view data, uint8_t error_class, uint8_t error_code) {
  std::string pdu;
  pdu.reserve(kS7HeaderSizeLong + param.size() + data.size());
  PutS7Header(&pdu, rosctr, pdu_ref, param.size(), data.size(), error_class, error_code);
  pdu.append(param);
  pdu.append(data);
  return pdu;
}

Fault ParseS7Pdu(std::string_view pdu, S7Pdu* out) {
  S7Pdu r;
  S7Header& h = r.header;
  uint8_t id;
  if (!GetU8(&pdu, &id)) return Fault::kTruncated;
  if (id != kS7ProtocolId) return Fault::kS7ProtocolId;
  if (!GetU8(&pdu, &h.rosctr)) return Fault::kTruncated;
  size_t header_size = S7HeaderSize(h.rosctr);
  if (header_size == 0) return Fault::kS7Rosctr;
  if (!GetU16(&pdu, &h.redundancy) || !GetU16(&pdu, &h.pdu_ref) || !GetU16(&pdu, &h.param_length) ||
      !GetU16(&pdu, &h.data_length)) {
    return Fault::kTruncated;
  }
  if (header_size == kS7HeaderSizeLong &&
      (!GetU8(&pdu, &h.error_class) || !GetU8(&pdu, &h.error_code))) {
    return Fault::kTruncated;
  }
  if (size_t{h.param_length} + h.data_length != pdu.size()) return Fault::kS7Lengths;
  r.param = pdu.substr(0, h.param_length);
  r.data = pdu.substr(h.param_length);
  *out = r;
  return Fault::kNone;
}

}  // namespace drovik
