#include "s7/src/codec/clock.h"

#include "s7/src/codec/coding.h"
#include "s7/src/codec/s7_pdu.h"

namespace drovik {

std::string BuildReadClockJob(uint16_t pdu_ref) {
  std::string param;
  PutUserDataParam(&param, UserDataParam{});
  std::string data;
  PutUserDataNoPayload(&data);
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
