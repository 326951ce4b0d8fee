#include "exporter/percent_decoding.h"

#include <cstring>

namespace kelvarn {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool PercentDecodeInPlace(char* text, std::size_t* length) {
  const std::size_t size = std::strlen(text);
  *length = size;
  // Checked in full first, so that a bad escape leaves the text as it came.
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= size) return false;
    if (HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return false;
    i += 2;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < size; ++i, ++out) {
    if (text[i] == '%') {
      text[out] = static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      text[out] = text[i];
    }
  }
  text[out] = '\0';
  *length = out;
  return true;
}

}  // namespace kelvarn
