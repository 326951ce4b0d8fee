#include "exporter/profile_name.h"

namespace kelvarn {

std::string ProfileNameProblem(std::string_view name) {
  if (name.empty()) return "the profile name is empty";
  if (name.size() > kMaxProfileNameBytes) {
    return "the profile name is longer than " + std::to_string(kMaxProfileNameBytes) + " bytes";
  }
  if (name == "." || name == "..") return "the profile name names a directory";
  // A leading "-" would reach the sensor as its first argument, where "--serve", "--help" and
  // "-V" are options, not profiles.
  if (name.front() == '-') return "the profile name begins with '-'";
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      return "the profile name holds a path separator: a profile is a file name of the sensor "
             "directory";
    }
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) return "the profile name holds a control character";
  }
  return {};
}

}  // namespace kelvarn
