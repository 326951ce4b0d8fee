#include "profile/keywords.h"

#include "common/area.h"
#include "common/text.h"
#include "values/health_entry.h"

namespace kelvarn {

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string params;
  for (size_t i = 0; i < arguments.size() && i < kParamArguments; ++i) {
    if (!arguments[i].empty()) params = Trim(params + " " + arguments[i]);
  }
  return params;
}

TKeywords ParseKeywords(std::string_view params) {
  TKeywords keywords;
  // Tested in the table's order, so a later keyword overrides an earlier one.
  for (const TArea& area : kAreas) {
    if (Contains(params, area.Keyword)) keywords.AreaFilter = std::string(1, area.Letter);
  }
  // The health entries come after the memory areas, as their entries sort.
  if (Contains(params, kHealthKeyword)) keywords.AreaFilter = std::string(kHealthAreaFilter);
  const int at = Pos("Scan=", params);
  if (at > 0) {
    const std::string word = Copy(params, at + 5) + " ";
    keywords.ScanFilter = word.substr(0, word.find(' '));
  }
  keywords.Trace = Contains(params, "Profiler.Prf");
  return keywords;
}

}  // namespace kelvarn
