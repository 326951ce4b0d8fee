#include "exporter/request_target.h"

#include <algorithm>

namespace kelvarn {

std::string RequestTargetProblem(std::string_view raw) {
  const std::size_t question = raw.find('?');
  const std::string_view path = raw.substr(0, question);
  // An encoded NUL is the one byte that changes what the library's decoded path says; a bad
  // encoding is refused later with the target's other faults.
  for (std::size_t at = path.find('%'); at != std::string_view::npos; at = path.find('%', at + 1)) {
    if (path.substr(at + 1, 2) == "00") return "the path holds an encoded NUL byte";
  }
  if (question == std::string_view::npos) return {};
  const std::string_view query = raw.substr(question + 1);
  if (query.size() > kMaxRawQueryBytes) {
    return "the query is longer than " + std::to_string(kMaxRawQueryBytes) + " bytes";
  }
  if (static_cast<std::size_t>(std::count(query.begin(), query.end(), '&')) >=
      kMaxQueryParameters) {
    return "the query has more than " + std::to_string(kMaxQueryParameters) + " parameters";
  }
  return {};
}

}  // namespace kelvarn
