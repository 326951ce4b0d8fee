// Byte strings written as hex in the unit tests of the simulated controller.
#ifndef S7SIM_TEST_BYTES_H
#define S7SIM_TEST_BYTES_H

#include <cstdio>
#include <string>
#include <string_view>

namespace s7sim::testing {

// "03 00 00 16" -> the four bytes; blanks are ignored.
inline std::string Hex(std::string_view text) {
  std::string bytes;
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
      digits.clear();
    }
  }
  return bytes;
}

// The inverse, for readable failure messages.
inline std::string ToHex(std::string_view bytes) {
  std::string text;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", c);
    text += buffer;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace s7sim::testing

#endif  // S7SIM_TEST_BYTES_H
