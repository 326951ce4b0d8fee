#include "s7/src/codec/user_data.h"

#include "s7/src/codec/coding.h"

namespace drovik {

namespace {
constexpr uint8_t kUserDataHead[] = {0x00, 0x01, 0x12};
constexpr uint8_t kUserDataRequestLength = 4;
constexpr uint8_t kUserDataResponseLength = 8;
}  // namespace

void PutUserDataParam(std::string* dst, const UserDataParam& p) {
  for (uint8_t b : kUserDataHead) PutU8(dst, b);
  PutU8(dst, p.has_response_part ? kUserDataResponseLength : kUserDataRequestLength);
  PutU8(dst, p.method);
  PutU8(dst, static_cast<uint8_t>((p.type << 4) | (p.group & 0x0F)));
  PutU8(dst, p.subfunction);
  PutU8(dst, p.sequence);
  if (p.has_response_part) {
    PutU8(dst, p.data_unit_ref);
    PutU8(dst, p.last_data_unit);
    PutU16(dst, p.error);
  }
}

Fault GetUserDataParam(std::string_view param, UserDataParam* p) {
  UserDataParam out;
  for (uint8_t expected : kUserDataHead) {
    uint8_t b;
    if (!GetU8(&param, &b)) return Fault::kTruncated;
    if (b != expected) return Fault::kS7Function;
  }
  uint8_t length, type_group;
  if (!GetU8(&param, &length)) return Fault::kTruncated;
  if (length != kUserDataRequestLength && length != kUserDataResponseLength) {
    return Fault::kS7Lengths;
  }
  if (param.size() != length) return Fault::kS7Lengths;
  GetU8(&param, &out.method);
  GetU8(&param, &type_group);
  GetU8(&param, &out.subfunction);
  GetU8(&param, &out.sequence);
  out.type = type_group >> 4;
  out.group = type_group & 0x0F;
  out.has_response_part = length == kUserDataResponseLength;
  if (out.has_response_part) {
    GetU8(&param, &out.data_unit_ref);
    GetU8(&param, &out.last_data_unit);
    GetU16(&param, &out.error);
  }
  *p = out;
  return Fault::kNone;
}

void PutUserDataNoPayload(std::string* dst) {
  // Return code "object does not exist" with no data: the convention for "no payload".
  PutU8(dst, kItemObjectMissing);
  PutU8(dst, kDataTsNull);
  PutU16(dst, 0);
}

void PutUserDataOctets(std::string* dst, std::string_view bytes) {
  PutU8(dst, kItemSuccess);
  PutU8(dst, kDataTsOctet);
  PutU16(dst, static_cast<uint16_t>(bytes.size()));
  dst->append(bytes);
}

Fault GetUserDataItem(std::string_view data, UserDataItem* item) {
  UserDataItem out;
  uint16_t length;
  if (!GetU8(&data, &out.return_code) || !GetU8(&data, &out.transport_size) ||
      !GetU16(&data, &length)) {
    return Fault::kTruncated;
  }
  if (!GetBytes(&data, length, &out.bytes)) return Fault::kTruncated;
  if (!data.empty()) return Fault::kTrailingBytes;
  *item = out;
  return Fault::kNone;
}

}  // namespace drovik
