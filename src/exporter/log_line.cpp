#include "exporter/log_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace kelvarn {
namespace {

// The length of the UTF-8 sequence that starts `text` (1 to 4), or 0 when it starts none: a
// stray continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, or a
// sequence cut short.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

bool IsBare(unsigned char c) { return c > 0x20 && c < 0x7F && c != '=' && c != '"' && c != '\\'; }

std::string Hex(unsigned char c) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", c);
  return text;
}

}  // namespace

std::string LogfmtValue(std::string_view value) {
  std::string escaped;
  bool quote = value.empty();
  while (!value.empty()) {
    const auto c = static_cast<unsigned char>(value.front());
    if (c >= 0x80) {
      const std::size_t length = Utf8Length(value);
      if (length == 0) {
        escaped += Hex(c);
        quote = true;
        value.remove_prefix(1);
      } else {
        escaped.append(value.substr(0, length));
        value.remove_prefix(length);
      }
      continue;
    }
    value.remove_prefix(1);
    if (IsBare(c)) {
      escaped += static_cast<char>(c);
      continue;
    }
    quote = true;
    switch (c) {
      case '"':
      case '\\':
        escaped += '\\';
        escaped += static_cast<char>(c);
        break;
      case ' ':
      case '=':
        escaped += static_cast<char>(c);
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case '\t':
        escaped += "\\t";
        break;
      default:
        escaped += Hex(c);
    }
  }
  return quote ? "\"" + escaped + "\"" : escaped;
}

std::string LogLine(std::chrono::system_clock::time_point time, std::string_view level,
                    std::string_view message, const std::vector<TLogField>& fields) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto since_epoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(since_epoch / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(stamp + length, sizeof stamp - length, ".%03dZ",
                static_cast<int>(since_epoch % 1000));
  std::string line = std::string("time=") + stamp + " level=" + LogfmtValue(level) +
                     " msg=" + LogfmtValue(message);
  for (const TLogField& field : fields) {
    line += " " + field.Key + "=" + LogfmtValue(field.Value);
  }
  return line + "\n";
}

void WriteLogToStderr(const std::string& line) {
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    // Nowhere to say that the log cannot be written: the line is lost, the server goes on.
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void TLogger::Write(std::string_view level, std::string_view message,
                    const std::vector<TLogField>& fields) const {
  sink_(LogLine(std::chrono::system_clock::now(), level, message, fields));
}

}  // namespace kelvarn
