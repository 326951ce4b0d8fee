#include "exporter/exposition.h"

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

std::string FailedScanExposition(std::string_view profile, std::string_view error) {
  const std::string name = EscapeLabelValue(profile);
  std::string text;
  text += "# HELP kelvarn_up Whether the scan reached the controller (1) or not (0).\n";
  text += "# TYPE kelvarn_up gauge\n";
  text += "kelvarn_up{profile=\"" + name + "\"} 0\n";
  text += "# HELP kelvarn_error_info Why the scan reached no controller, in the error label.\n";
  text += "# TYPE kelvarn_error_info gauge\n";
  text +=
      "kelvarn_error_info{profile=\"" + name + "\",error=\"" + EscapeLabelValue(error) + "\"} 1\n";
  return text;
}

}  // namespace kelvarn
