// Number words of the config file.
#ifndef S7SIM_NUMBERS_H
#define S7SIM_NUMBERS_H

#include <cstdint>
#include <string_view>

namespace s7sim {

// Decimal, or hex with a "0x" prefix. False (and *value untouched) when the word is not a whole
// number in [min, max].
bool ParseNumber(std::string_view word, int64_t min, int64_t max, int64_t* value);

// Exactly two hex digits, without prefix ("2C").
bool ParseHexByte(std::string_view word, uint8_t* value);

// A date and a time as the config file writes them.
struct TDateTime {
  int Year = 2022;
  int Month = 1;  // 1..12
  int Day = 18;
  int Hour = 8;
  int Minute = 5;
  int Second = 9;
  int Millisecond = 0;
};

// "YYYY-MM-DD" and "HH:MM:SS" or "HH:MM:SS.mmm", years 1990..2089. The fields are checked for
// their ranges only, not against the calendar, so that odd dates can be served on purpose. False
// (and *value untouched) otherwise.
bool ParseDateTime(std::string_view date, std::string_view time, TDateTime* value);

// The weekday of a date, 1 = Sunday .. 7 = Saturday, as the controller's time stamps carry it; 1
// for a date the calendar does not have.
int Weekday(int year, int month, int day);

// A TSAP as two hex bytes with a separator ("01.00", "01:00", "01 00" is two words) or four hex
// digits ("0100"), or a "0x" number.
bool ParseTsap(std::string_view word, uint16_t* value);

}  // namespace s7sim

#endif  // S7SIM_NUMBERS_H
