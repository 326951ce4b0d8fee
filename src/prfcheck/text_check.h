#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "prfcheck/finding.h"

// The bytes of the profile: the sensor compares them byte for byte and passes names and units to
// the monitor unchanged, so the encoding the file was saved in decides what it finds and shows.
namespace kelvarn {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Finds a UTF-8 byte order mark, a UTF-16 file, and for every other line the first byte that is
// not plain ASCII (0x80 and up, or a control character other than TAB).
void CheckText(const std::vector<std::string>& lines, TFindings* findings);

// True when the file was saved as UTF-16 (its first line begins with a UTF-16 byte order mark).
bool IsWideText(const std::vector<std::string>& lines);

}  // namespace kelvarn
