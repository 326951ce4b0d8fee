// The clock read: a userdata job of group time, and the 10 BCD bytes of the controller clock
// its reply carries.
#ifndef DROVIK_CODEC_CLOCK_H_
#define DROVIK_CODEC_CLOCK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/protocol.h"

namespace drovik {

// Userdata parameter: 00 01 12 len method type|group subfunction sequence
// [data unit ref, last data unit, error(2) when len is 8].
struct UserDataParam {
  uint8_t method = kUserDataRequest;
  uint8_t type = kUserDataTypeRequest;
  uint8_t group = kGroupTime;
  uint8_t subfunction = kSubReadClock;
  uint8_t sequence = 0;
  bool has_response_part = false;  // the four bytes below are present
  uint8_t data_unit_ref = 0;
  uint8_t last_data_unit = 0;
  uint16_t error = 0;
};
void PutUserDataParam(std::string* dst, const UserDataParam& p);
Fault GetUserDataParam(std::string_view param, UserDataParam* p);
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
