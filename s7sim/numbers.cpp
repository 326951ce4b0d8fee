#include "s7sim/numbers.h"

#include <chrono>

namespace s7sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At most 8 hex digits, so that the result never overflows.
bool ParseHexDigits(std::string_view digits, int64_t* value) {
  if (digits.empty() || digits.size() > 8) return false;
  int64_t result = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return false;
    result = result * 16 + d;
  }
  *value = result;
  return true;
}

}  // namespace

bool ParseNumber(std::string_view word, int64_t min, int64_t max, int64_t* value) {
  int64_t result = 0;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    if (!ParseHexDigits(word.substr(2), &result)) return false;
  } else {
    if (word.empty() || word.size() > 10) return false;
    for (char c : word) {
      if (c < '0' || c > '9') return false;
      result = result * 10 + (c - '0');
    }
  }
  if (result < min || result > max) return false;
  *value = result;
  return true;
}

bool ParseHexByte(std::string_view word, uint8_t* value) {
  int64_t result = 0;
  if (word.size() != 2 || !ParseHexDigits(word, &result)) return false;
  *value = static_cast<uint8_t>(result);
  return true;
}

bool ParseDateTime(std::string_view date, std::string_view time, TDateTime* value) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  if ((time.size() != 8 && time.size() != 12) || time[2] != ':' || time[5] != ':') return false;
  if (time.size() == 12 && time[8] != '.') return false;
  int64_t year, month, day, hour, minute, second, ms = 0;
  const bool ok = ParseNumber(date.substr(0, 4), 1990, 2089, &year) &&
                  ParseNumber(date.substr(5, 2), 1, 12, &month) &&
                  ParseNumber(date.substr(8, 2), 1, 31, &day) &&
                  ParseNumber(time.substr(0, 2), 0, 23, &hour) &&
                  ParseNumber(time.substr(3, 2), 0, 59, &minute) &&
                  ParseNumber(time.substr(6, 2), 0, 59, &second) &&
                  (time.size() == 8 || ParseNumber(time.substr(9, 3), 0, 999, &ms));
  if (!ok) return false;
  *value = TDateTime{static_cast<int>(year), static_cast<int>(month),  static_cast<int>(day),
                     static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second),
                     static_cast<int>(ms)};
  return true;
}

int Weekday(int year, int month, int day) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return 1;
  return static_cast<int>(weekday{sys_days{date}}.c_encoding()) + 1;
}

bool ParseTsap(std::string_view word, uint16_t* value) {
  int64_t result = 0;
  if (word.size() == 5 && (word[2] == '.' || word[2] == ':' || word[2] == '-')) {
    int64_t high = 0, low = 0;
    if (!ParseHexDigits(word.substr(0, 2), &high) || !ParseHexDigits(word.substr(3), &low)) {
      return false;
    }
    result = high * 256 + low;
  } else if (word.size() == 4) {
    if (!ParseHexDigits(word, &result)) return false;
  } else {
    bool prefixed = word.size() > 2 && (word[1] == 'x' || word[1] == 'X');
    if (!prefixed || !ParseNumber(word, 0, 0xFFFF, &result)) return false;
  }
  *value = static_cast<uint16_t>(result);
  return true;
}

}  // namespace s7sim
