// The clock read: a userdata job of group time, and the 10 BCD bytes of the controller clock
// its reply carries.
#ifndef DROVIK_CODEC_CLOCK_H_
#define DROVIK_CODEC_CLOCK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/protocol.h"
#include "s7/src/codec/user_data.h"

namespace drovik {

// S7 PDU of the clock job: parameter 00 01 12 04 11 47 01 00, data 0A 00 00 00.
std::string BuildReadClockJob(uint16_t pdu_ref);

// The controller clock as the 10 BCD bytes carry it.
struct PlcClock {
  int year = 2000;  // full year; byte 2: 00..89 = 20xx, 90..99 = 19xx
  int month = 1;    // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 1;  // 1 = Sunday .. 7 = Saturday
};
// Writes the 10 BCD bytes (byte 0 reserved 00, byte 1 century 19/20). Values out of the
// two-digit range are written modulo 100.
void PutClockBcd(std::string* dst, const PlcClock& clock);
// Fails when a byte holds a nibble above 9. Field values are not range-checked: a controller
// with an unset clock may send month 0, and the caller decides what that means.
bool DecodeClockBcd(std::string_view bcd, PlcClock* clock);

}  // namespace drovik

#endif  // DROVIK_CODEC_CLOCK_H_
