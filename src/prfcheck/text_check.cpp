#include "prfcheck/text_check.h"

#include <cstdio>

namespace kelvarn {
namespace {

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The 0-based position of the first byte that is not plain ASCII, or npos.
size_t FirstOddByte(const std::string& line, size_t from) {
  for (size_t at = from; at < line.size(); ++at) {
    const auto byte = static_cast<unsigned char>(line[at]);
    if (byte >= 0x80 || byte == 0x7F || (byte < 0x20 && byte != '\t')) return at;
  }
  return std::string::npos;
}

}  // namespace

bool IsWideText(const std::vector<std::string>& lines) {
  return !lines.empty() && (lines[0].starts_with("\xFF\xFE") || lines[0].starts_with("\xFE\xFF"));
}

void CheckText(const std::vector<std::string>& lines, TFindings* findings) {
  if (IsWideText(lines)) {
    findings->push_back(
        {1, TFindingKind::WideEncoding,
         "the file is saved as UTF-16 (\"Unicode\"): the sensor reads bytes and finds no header "
         "key and no entry in it. Save the profile as ANSI."});
    return;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    size_t from = 0;
    if (i == 0 && line.starts_with(kUtf8ByteOrderMark)) {
      from = kUtf8ByteOrderMark.size();
      findings->push_back(
          {1, TFindingKind::ByteOrderMark,
           "the file begins with a UTF-8 byte order mark (EF BB BF), which the sensor takes as "
           "part of line 1: a header key or entry on that line is not recognised. Save the "
           "profile as ANSI, or as UTF-8 without byte order mark."});
    }
    const size_t at = FirstOddByte(line, from);
    if (at == std::string::npos) continue;
    const auto byte = static_cast<unsigned char>(line[at]);
    std::string text = "byte " + Hex(byte) + " in column " + std::to_string(at + 1);
    if (byte >= 0x80) {
      text +=
          " is not plain ASCII: names and units go to the monitor byte for byte and show in the "
          "code page of the monitor's machine, so a letter saved as UTF-8 shows as two odd "
          "characters. Use plain ASCII, or save the profile as ANSI.";
    } else {
      text +=
          " is a control character: in a header value it spoils the value, in a name the "
          "sensor drops it. Remove it.";
    }
    findings->push_back({static_cast<int>(i) + 1, TFindingKind::NotPlainAscii, text});
  }
}

}  // namespace kelvarn
