#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/profile.h"
#include "prfcheck/finding.h"

// The header lines of a profile: which keys the sensor finds, the values it will use, and why a
// line meant as a header line is not one.
namespace kelvarn {

// One of the nine keys as the sensor will use it.
struct THeaderValue {
  std::string_view Key;  // the 13-character key, e.g. "SPS-Slot...: "
  int Line = 0;          // the line the value comes from (the last one with the key); 0: not given
  std::string Shown;     // the value the sensor uses, described for a person
};

// The nine keys in their order, with `ctx` holding what ReadProfileLines made of `lines`.
std::vector<THeaderValue> DescribeHeader(const std::vector<std::string>& lines,
                                         const TProfile& ctx);

// Finds the header problems: keys that are missing, repeated or written so that the sensor does
// not see them, and values it cannot use.
void CheckHeader(const std::vector<std::string>& lines, const TProfile& ctx, TFindings* findings);

// True when the sensor stops with error 1007 for these header fields.
bool StopsWith1007(const TProfile& ctx);

}  // namespace kelvarn
