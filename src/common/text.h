#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Byte-string helpers. Positions are 1-based, as the profile and message formats count them;
// comparisons are exact and byte-wise.
namespace kelvarn {

// Removes every leading and trailing byte of code 32 or below; inner bytes stay.
std::string Trim(std::string_view text);

// Profile text made fit to be written in any dialect: CR and LF become a blank (a line break
// inside a name would start a line of its own in the line dialects), other control characters
// below code 32 and code 127 are dropped (the monitor's XML parser rejects them), TAB stays.
// Bytes from 128 up pass unchanged: profiles are written in the monitor machine's code page.
std::string PrintableText(std::string_view text);

// At most `count` bytes of `text` from 1-based `position` on. A position past the end gives the
// empty text; a position below 1 counts as 1. The many "at most 99 characters from position p"
// cuts of the formats all go through here.
std::string Copy(std::string_view text, int position, int count = 99);

// True when the two texts are equal but for the letter case of A to Z.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// 1-based position of the first occurrence of `needle` in `text`; 0 when it does not occur.
// An empty needle occurs nowhere.
int Pos(std::string_view needle, std::string_view text);

inline bool Contains(std::string_view text, std::string_view needle) {
  return Pos(needle, text) > 0;
}

// True when `text` is an optional "-" or "+" followed by 1 to 10 decimal digits whose value fits
// a 32-bit signed integer; then *value holds it. Blanks anywhere make it false.
bool ParseDecimal(std::string_view text, int32_t* value);

// Plain decimal text, "-" ahead of a negative number.
std::string IntToStr(int64_t value);

// Four hexadecimal digits to an integer, with the profile tools' forgiving rules: a leading "$"
// is skipped, anything but exactly four characters gives 0, and a character that is not a digit
// 1-9 or a letter A-F (either case) counts 0.
int HexToInt(std::string_view text);

// Bytes as upper-case hexadecimal pairs separated by a blank: "0A FF".
std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace kelvarn
