#pragma once

#include <string>
#include <string_view>

// Test bytes written as hexadecimal pairs, blanks between them allowed: "04 24" -> "\x04\x24".
namespace kelvarn {

inline std::string BytesOfHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

}  // namespace kelvarn
