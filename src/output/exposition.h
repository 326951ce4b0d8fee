#pragma once

#include <string>
#include <string_view>

// Pieces of the Prometheus text exposition format (version 0.0.4): the Prometheus dialect's writer
// and the exporter, which answers for a scan that gave no document of its own, write them alike.
namespace kelvarn {

// The content type of every exposition the exporter answers with.
inline constexpr const char* kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value as the format requires it inside double quotes: backslash, double quote and line
// feed written as \\, \" and \n; every other byte unchanged.
std::string EscapeLabelValue(std::string_view value);

// Profile text (the monitor machine's code page) as the UTF-8 the format requires: text that is
// valid UTF-8 already stays; otherwise each byte from 0x80 up is taken as Latin-1. Valid means
// every code point in its shortest form, none a surrogate (U+D800..U+DFFF) and none above
// U+10FFFF, as Prometheus reads it.
std::string Utf8Text(std::string_view text);

// The HELP and TYPE lines of a gauge.
std::string GaugeHeader(std::string_view name, std::string_view help);

// The help texts of the metrics a scan that reaches no controller writes (the sensor and the
// exporter alike).
inline constexpr const char* kUpHelp = "Whether the scan reached the controller (1) or not (0).";
inline constexpr const char* kErrorInfoHelp =
    "Why the scan reached no controller, in the error label.";

// The exposition of a scan that gave no document of its own (the sensor crashed, hung, or never
// started), the same two metrics the sensor writes for a scan that reached no controller:
// kelvarn_up 0 and kelvarn_error_info carrying `error`, both with HELP and TYPE lines.
std::string FailedScanExposition(std::string_view profile, std::string_view error);

}  // namespace kelvarn
