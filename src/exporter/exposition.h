#pragma once

#include <string>
#include <string_view>

// Pieces of the Prometheus text exposition format (version 0.0.4) that the exporter writes itself.
namespace kelvarn {

// The content type of every exposition the exporter answers with.
inline constexpr const char* kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

// A label value as the format requires it inside double quotes: backslash, double quote and line
// feed written as \\, \" and \n; every other byte unchanged.
std::string EscapeLabelValue(std::string_view value);

// The exposition of a scan that gave no document of its own (the sensor crashed, hung, or never
// started), the same two metrics the sensor writes for a scan that reached no controller:
// kelvarn_up 0 and kelvarn_error_info carrying `error`, both with HELP and TYPE lines.
std::string FailedScanExposition(std::string_view profile, std::string_view error);

}  // namespace kelvarn
