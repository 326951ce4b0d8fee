#include "s7/src/client/response_check.h"

#include "s7/src/client/errors.h"
#include "s7/src/codec/coding.h"
#include "s7/src/codec/s7_pdu.h"

namespace drovik {

namespace {

int ProtocolError(Fault fault, Fault* why) {
  if (why != nullptr) *why = fault;
  return kErrProtocol;
}

// Parses the PDU, checks the reference and that ROSCTR is one of the two expected.
Fault ParseResponseHeader(std::string_view pdu, uint16_t pdu_ref, uint8_t rosctr_a,
                          uint8_t rosctr_b, S7Pdu* out) {
  Fault f = ParseS7Pdu(pdu, out);
  if (f != Fault::kNone) return f;
  if (out->header.rosctr != rosctr_a && out->header.rosctr != rosctr_b) return Fault::kS7Rosctr;
  if (out->header.pdu_ref != pdu_ref) return Fault::kS7PduReference;
  return Fault::kNone;
}

// The answer to a job: an ack-data PDU with the job's reference, or a job-level error (e.g.
// PUT/GET access off), which comes as ROSCTR 2 or 3 with an error class and code.
int ParseAckData(std::string_view pdu, uint16_t pdu_ref, S7Pdu* s7, Fault* why) {
  Fault f = ParseResponseHeader(pdu, pdu_ref, kRosctrAckData, kRosctrAck, s7);
  if (f != Fault::kNone) return ProtocolError(f, why);
  if (s7->header.error_class != 0 || s7->header.error_code != 0) {
    return HeaderErrorCode(s7->header.error_class, s7->header.error_code);
  }
  if (s7->header.rosctr != kRosctrAckData) return ProtocolError(Fault::kS7Rosctr, why);
  return 0;
}

}  // namespace

bool PeekPduRef(std::string_view pdu, uint16_t* ref) {
  S7Pdu s7;
  if (ParseS7Pdu(pdu, &s7) != Fault::kNone) return false;
  *ref = s7.header.pdu_ref;
  return true;
}

int ParseSetupResponse(std::string_view pdu, uint16_t pdu_ref, SetupParams* granted, Fault* why) {
  S7Pdu s7;
  int rc = ParseAckData(pdu, pdu_ref, &s7, why);
  if (rc != 0) return rc;
  if (!s7.data.empty()) return ProtocolError(Fault::kS7Lengths, why);
  Fault f = GetSetupParam(s7.param, granted);
  if (f != Fault::kNone) return ProtocolError(f, why);
  return 0;
}

int ParseReadResponse(std::string_view pdu, uint16_t pdu_ref, size_t item_count,
                      std::vector<ItemData>* items, Fault* why) {
  S7Pdu s7;
  int rc = ParseAckData(pdu, pdu_ref, &s7, why);
  if (rc != 0) return rc;
  Fault f = ParseReadReplyItems(s7.param, s7.data, item_count, items);
  if (f != Fault::kNone) return ProtocolError(f, why);
  return 0;
}

int TakeReadBytes(const ItemData& item, size_t size, std::string_view* bytes, Fault* why) {
  if (item.return_code != kItemSuccess) return ItemErrorCode(item.return_code);
  if (item.transport_size != kDataTsByte && item.transport_size != kDataTsOctet) {
    return ProtocolError(Fault::kS7TransportSize, why);
  }
  if (item.data.size() != size) return ProtocolError(Fault::kS7ItemLength, why);
  *bytes = item.data;
  return 0;
}

int JudgeReadItem(const ItemData& item, size_t size, std::string_view* bytes, int* item_result,
                  Fault* why) {
  // The same rule as a single read's: a failed item's return code decides.
  if (item.return_code != kItemSuccess) {
    *item_result = ItemErrorCode(item.return_code);
    return 0;
  }
  int rc = TakeReadBytes(item, size, bytes, why);
  if (rc != 0) return rc;
  *item_result = 0;
  return 0;
}

int ParseListResponse(std::string_view pdu, uint16_t pdu_ref, ListPiece* piece, Fault* why) {
  S7Pdu s7;
  Fault f = ParseS7Pdu(pdu, &s7);
  if (f == Fault::kNone && s7.header.pdu_ref != pdu_ref) f = Fault::kS7PduReference;
  if (f != Fault::kNone) return ProtocolError(f, why);
  if (s7.header.rosctr == kRosctrAck || s7.header.rosctr == kRosctrAckData) {
    if (s7.header.error_class == 0 && s7.header.error_code == 0) {
      return ProtocolError(Fault::kS7Rosctr, why);
    }
    return HeaderErrorCode(s7.header.error_class, s7.header.error_code);
  }
  if (s7.header.rosctr != kRosctrUserData) return ProtocolError(Fault::kS7Rosctr, why);
  f = ParseListAnswer(s7.param, s7.data, piece);
  if (f == Fault::kListPieces) {
    if (why != nullptr) *why = f;
    return kErrListMalformed;
  }
  if (f != Fault::kNone) return ProtocolError(f, why);
  return 0;
}

int ParseReadClockResponse(std::string_view pdu, uint16_t pdu_ref, PlcClock* clock, Fault* why) {
  S7Pdu s7;
  Fault f = ParseResponseHeader(pdu, pdu_ref, kRosctrUserData, kRosctrUserData, &s7);
  if (f != Fault::kNone) return ProtocolError(f, why);
  UserDataParam p;
  f = GetUserDataParam(s7.param, &p);
  if (f != Fault::kNone) return ProtocolError(f, why);
  if (!p.has_response_part || p.method != kUserDataResponse || p.type != kUserDataTypeResponse ||
      p.group != kGroupTime || p.subfunction != kSubReadClock) {
    return ProtocolError(Fault::kS7Function, why);
  }
  if (p.error != 0)
    return HeaderErrorCode(static_cast<uint8_t>(p.error >> 8), static_cast<uint8_t>(p.error));
  std::string_view data = s7.data;
  uint8_t rc, transport_size;
  uint16_t length;
  std::string_view bcd;
  if (!GetU8(&data, &rc) || !GetU8(&data, &transport_size) || !GetU16(&data, &length)) {
    return ProtocolError(Fault::kS7Lengths, why);
  }
  if (rc != kItemSuccess) return ItemErrorCode(rc);
  if (transport_size != kDataTsOctet) return ProtocolError(Fault::kS7TransportSize, why);
  if (length != kClockBcdSize || !GetBytes(&data, length, &bcd)) {
    return ProtocolError(Fault::kS7ItemLength, why);
  }
  if (!data.empty()) return ProtocolError(Fault::kTrailingBytes, why);
  if (!DecodeClockBcd(bcd, clock)) return kErrClockInvalid;
  return 0;
}

}  // namespace drovik
