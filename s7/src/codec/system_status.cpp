#include "s7/src/codec/system_status.h"

#include "s7/src/codec/coding.h"
#include "s7/src/codec/s7_pdu.h"

namespace drovik {

namespace {

UserDataParam ListParam(uint8_t method, uint8_t type) {
  UserDataParam p;
  p.method = method;
  p.type = type;
  p.group = kGroupCpuFunctions;
  p.subfunction = kSubReadList;
  return p;
}

}  // namespace

std::string BuildListRequest(uint16_t pdu_ref, uint16_t list_id, uint16_t index) {
  std::string param;
  PutUserDataParam(&param, ListParam(kUserDataRequest, kUserDataTypeRequest));
  std::string request;
  PutU16(&request, list_id);
  PutU16(&request, index);
  std::string data;
  PutUserDataOctets(&data, request);
  return BuildS7Pdu(kRosctrUserData, pdu_ref, param, data);
}

std::string BuildListFollowUp(uint16_t pdu_ref, uint8_t sequence, uint8_t data_unit_ref) {
  // A follow-up is written with the response method and the request type, and carries the
  // answer's sequence and data unit reference in its response part.
  UserDataParam p = ListParam(kUserDataResponse, kUserDataTypeRequest);
  p.sequence = sequence;
  p.has_response_part = true;
  p.data_unit_ref = data_unit_ref;
  p.last_data_unit = kListLastPiece;
  std::string param;
  PutUserDataParam(&param, p);
  std::string data;
  PutUserDataNoPayload(&data);
  return BuildS7Pdu(kRosctrUserData, pdu_ref, param, data);
}

bool IsListRequest(const UserDataParam& p) {
  return p.type == kUserDataTypeRequest && p.group == kGroupCpuFunctions &&
         p.subfunction == kSubReadList &&
         ((p.method == kUserDataRequest && !p.has_response_part) ||
          (p.method == kUserDataResponse && p.has_response_part));
}

Fault GetListRequest(const UserDataParam& param, std::string_view data, ListRequest* request) {
  if (!IsListRequest(param)) return Fault::kS7Function;
  UserDataItem item;
  Fault f = GetUserDataItem(data, &item);
  if (f != Fault::kNone) return f;
  ListRequest out;
  out.follow_up = param.has_response_part;
  out.sequence = param.sequence;
  out.data_unit_ref = param.data_unit_ref;
  if (!out.follow_up) {
    if (item.return_code != kItemSuccess || item.transport_size != kDataTsOctet) {
      return Fault::kS7TransportSize;
    }
    std::string_view bytes = item.bytes;
    if (bytes.size() != kListRequestSize) return Fault::kS7ItemLength;
    GetU16(&bytes, &out.list_id);
    GetU16(&bytes, &out.index);
  }
  *request = out;
  return Fault::kNone;
}

std::string BuildListAnswer(uint16_t pdu_ref, const ListPiece& piece) {
  UserDataParam p = ListParam(kUserDataResponse, kUserDataTypeResponse);
  p.sequence = piece.sequence;
  p.has_response_part = true;
  p.data_unit_ref = piece.data_unit_ref;
  p.last_data_unit = piece.last ? kListLastPiece : kListMorePieces;
  p.error = piece.error;
  std::string param;
  PutUserDataParam(&param, p);
  std::string data;
  if (piece.error == 0 && piece.return_code == kItemSuccess) {
    PutUserDataOctets(&data, piece.bytes);
  } else {
    PutUserDataNoPayload(&data);
  }
  return BuildS7Pdu(kRosctrUserData, pdu_ref, param, data);
}

Fault ParseListAnswer(std::string_view param, std::string_view data, ListPiece* piece) {
  UserDataParam p;
  Fault f = GetUserDataParam(param, &p);
  if (f != Fault::kNone) return f;
  if (!p.has_response_part || p.method != kUserDataResponse || p.type != kUserDataTypeResponse ||
      p.group != kGroupCpuFunctions || p.subfunction != kSubReadList) {
    return Fault::kS7Function;
  }
  if (p.last_data_unit != kListLastPiece && p.last_data_unit != kListMorePieces) {
    return Fault::kListPieces;
  }
  UserDataItem item;
  f = GetUserDataItem(data, &item);
  if (f != Fault::kNone) return f;
  ListPiece out;
  out.sequence = p.sequence;
  out.data_unit_ref = p.data_unit_ref;
  out.last = p.last_data_unit == kListLastPiece;
  out.error = p.error;
  out.return_code = item.return_code;
  if (p.error == 0 && item.return_code == kItemSuccess) {
    if (item.transport_size != kDataTsOctet) return Fault::kS7TransportSize;
    out.bytes = item.bytes;
  }
  *piece = out;
  return Fault::kNone;
}

void PutListHeader(std::string* dst, const ListHeader& header) {
  PutU16(dst, header.list_id);
  PutU16(dst, header.index);
  PutU16(dst, header.record_length);
  PutU16(dst, header.record_count);
}

Fault GetListHeader(std::string_view block, ListHeader* header) {
  ListHeader out;
  if (!GetU16(&block, &out.list_id) || !GetU16(&block, &out.index) ||
      !GetU16(&block, &out.record_length) || !GetU16(&block, &out.record_count)) {
    return Fault::kTruncated;
  }
  *header = out;
  return Fault::kNone;
}

bool IsHeaderOnlyList(uint16_t list_id) { return ((list_id >> 8) & 0x0F) == 0x0F; }

size_t ListBlockSize(const ListHeader& header) {
  if (IsHeaderOnlyList(header.list_id)) return kListHeaderSize;
  return kListHeaderSize + size_t{header.record_length} * header.record_count;
}

Fault CheckListBlock(std::string_view block, ListHeader* header) {
  ListHeader out;
  Fault f = GetListHeader(block, &out);
  if (f != Fault::kNone) return f;
  if (block.size() != ListBlockSize(out)) return Fault::kListRecords;
  *header = out;
  return Fault::kNone;
}

}  // namespace drovik
