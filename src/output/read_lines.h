#pragma once

#include <cstdint>
#include <string>

// The trace lines of one entry's read, as texts for Trace: the request and the bytes that came.
namespace kelvarn {

// "Get MW: Start=10, Items=2, Size=2": the area code, the start, the elements read and their bytes
// (equal for bytes; "Get T: Start=3, Items=1, Size=2" for a timer), with "DBase=<n>," ahead of the
// area code when the code begins with "D" (a data block).
std::string GetLine(const std::string& area_code, int32_t db_number, int32_t start, int32_t items,
                    int32_t size);

// "DMP " and each byte as two upper-case hexadecimal digits and a blank, padded with " .." to at
// least 40 characters after "DMP ". Empty (no line) for a count of 0 or less.
std::string DumpLine(const uint8_t* bytes, int32_t count);

}  // namespace kelvarn
