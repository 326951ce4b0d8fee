#include "s7/src/codec/clock.h"

#include "s7/src/codec/coding.h"
#include "s7/src/codec/s7_pdu.h"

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

std::string BuildReadClockJob(uint16_t pdu_ref) {
  std::string param;
  PutUserDataParam(&param, UserDataParam{});
  // Request data: return code 0x0A with no data, the convention for "no payload".
  std::string data;
  PutU8(&data, kItemObjectMissing);
  PutU8(&data, kDataTsNull);
  PutU16(&data, 0);
  return BuildS7Pdu(kRosctrUserData, pdu_ref, param, data);
}

namespace {

uint8_t ToBcd(int v) {
  v %= 100;
  if (v < 0) v += 100;
  return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

bool FromBcd(uint8_t b, int* v) {
  int hi = b >> 4, lo = b & 0x0F;
  if (hi > 9 || lo > 9) return false;
  *v = hi * 10 + lo;
  return true;
}

}  // namespace

void PutClockBcd(std::string* dst, const PlcClock& c) {
  PutU8(dst, 0);
  PutU8(dst, ToBcd(c.year / 100));
  PutU8(dst, ToBcd(c.year));
  PutU8(dst, ToBcd(c.month));
  PutU8(dst, ToBcd(c.day));
  PutU8(dst, ToBcd(c.hour));
  PutU8(dst, ToBcd(c.minute));
  PutU8(dst, ToBcd(c.second));
  int ms = c.millisecond % 1000;
  PutU8(dst, ToBcd(ms / 10));
  PutU8(dst, static_cast<uint8_t>(((ms % 10) << 4) | (c.weekday & 0x0F)));
}

bool DecodeClockBcd(std::string_view bcd, PlcClock* clock) {
  if (bcd.size() != kClockBcdSize) return false;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bcd[i]); };
  PlcClock c;
  int year_low, ms_high;
  // Byte 1 (century) is unreliable on some controllers; byte 2 alone decides the year.
  if (!FromBcd(byte(2), &year_low) || !FromBcd(byte(3), &c.month) || !FromBcd(byte(4), &c.day) ||
      !FromBcd(byte(5), &c.hour) || !FromBcd(byte(6), &c.minute) || !FromBcd(byte(7), &c.second) ||
      !FromBcd(byte(8), &ms_high)) {
    return false;
  }
  int ms_low = byte(9) >> 4;
  if (ms_low > 9) return false;
  c.year = year_low < 90 ? 2000 + year_low : 1900 + year_low;
  c.millisecond = ms_high * 10 + ms_low;
  c.weekday = byte(9) & 0x0F;
  *clock = c;
  return true;
}

}  // namespace drovik
