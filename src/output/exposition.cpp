#include "output/exposition.h"

namespace kelvarn {

std::string EscapeLabelValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\n':
        escaped += "\\n";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

namespace {

// The length of the UTF-8 sequence that starts at `at`, or 0 when none starts there. Only the
// shortest form of a code point counts, and only code points a text may hold: an overlong form
// (C0 AF, E0 80 AF, F0 80 80 AF), an encoded surrogate (ED A0 80) and a code point above U+10FFFF
// (F4 90 80 80) are no UTF-8, and Prometheus refuses the whole exposition for any of them.
size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The second byte's range, narrower after the leads whose full range would reach overlong
  // forms, surrogates or code points beyond U+10FFFF.
  const unsigned char second = byte(at + 1);
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (second < low || second > high) return 0;
  for (size_t i = at + 2; i < at + length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace

std::string Utf8Text(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string utf8;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | byte >> 6);
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

std::string GaugeHeader(std::string_view name, std::string_view help) {
  return "# HELP " + std::string(name) + " " + std::string(help) + "\n# TYPE " + std::string(name) +
         " gauge\n";
}

std::string FailedScanExposition(std::string_view profile, std::string_view error) {
  const std::string name = EscapeLabelValue(Utf8Text(profile));
  return GaugeHeader("kelvarn_up", kUpHelp) + "kelvarn_up{profile=\"" + name + "\"} 0\n" +
         GaugeHeader("kelvarn_error_info", kErrorInfoHelp) + "kelvarn_error_info{profile=\"" +
         name + "\",error=\"" + EscapeLabelValue(Utf8Text(error)) + "\"} 1\n";
}

}  // namespace kelvarn
