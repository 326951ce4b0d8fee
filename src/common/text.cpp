#include "common/text.h"

namespace kelvarn {

std::string Trim(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return std::string(text.substr(first, last - first));
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') {
      out += ' ';
    } else if (c == '\t' || (code >= 32 && code != 127)) {
      out += c;
    }
  }
  return out;
}

std::string Copy(std::string_view text, int position, int count) {
  if (position < 1) position = 1;
  if (count <= 0 || static_cast<size_t>(position) > text.size()) return std::string();
  return std::string(text.substr(static_cast<size_t>(position) - 1, static_cast<size_t>(count)));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int Pos(std::string_view needle, std::string_view text) {
  if (needle.empty()) return 0;
  size_t at = text.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool ParseDecimal(std::string_view text, int32_t* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10) return false;
  int64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  if (negative) result = -result;
  if (result < INT32_MIN || result > INT32_MAX) return false;
  *value = static_cast<int32_t>(result);
  return true;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string HexBytes(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

int HexToInt(std::string_view text) {
  if (!text.empty() && text[0] == '$') text = text.substr(1, 4);
  if (text.size() != 4) return 0;
  static constexpr std::string_view kDigits = "123456789ABCDEF";
  int result = 0;
  for (char c : text) {
    char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    size_t at = kDigits.find(upper);
    result = result * 16 + (at == std::string_view::npos ? 0 : static_cast<int>(at) + 1);
  }
  return result;
}

}  // namespace kelvarn
