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

// A TSAP as two hex bytes with a separator ("01.00", "01:00", "01 00" is two words) or four hex
// digits ("0100"), or a "0x" number.
bool ParseTsap(std::string_view word, uint16_t* value);

}  // namespace s7sim

#endif  // S7SIM_NUMBERS_H
