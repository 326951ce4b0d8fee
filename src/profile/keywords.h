#pragma once

#include <string>
#include <string_view>
#include <vector>

// The sensor's parameter line: the profile name and the keywords after it, as the monitor passes
// them, and what the keywords ask of a scan. The sensor and the profile checker read a line the
// same way.
namespace kelvarn {

// The command-line arguments the sensor reads: the profile and up to four keywords.
inline constexpr int kParamArguments = 5;

// Arguments 1 to kParamArguments (arguments[0] is argument 1) joined with blanks, trimmed after
// each join; empty arguments add nothing and later ones are not read.
std::string JoinArguments(const std::vector<std::string>& arguments);

// What the keywords of a parameter line ask for.
struct TKeywords {
  // "E", "A", "M", "D", "Z" or "T" for an area keyword, "CPU" for the health entries; empty for
  // all areas
  std::string AreaFilter;
  std::string ScanFilter;  // the word after "Scan=" (up to a blank); empty: nothing is read
  bool Trace = false;      // "Profiler.Prf" stands in the line: the run writes its trace file
};

// The keywords of `params`: the last area keyword of the area table's order wins; the first
// "Scan=" gives the scan word.
TKeywords ParseKeywords(std::string_view params);

}  // namespace kelvarn
