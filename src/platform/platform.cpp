#include "platform/platform.h"

#include <cstdlib>

namespace kelvarn {

// The standard library's answers are the same on every system of this build.
std::optional<std::string> TPlatform::Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::chrono::steady_clock::time_point TPlatform::SteadyNow() {
  return std::chrono::steady_clock::now();
}

void SplitLines(std::string_view bytes, std::vector<std::string>* lines) {
  lines->clear();
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines->emplace_back(line);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
}

bool IsValidInstallRoot(std::string_view root) {
#ifdef _WIN32
  // A drive letter or any other path with a colon; a share path such as \\server\x has none.
  return root.find(':') != std::string_view::npos;
#else
  return !root.empty() && root.front() == '/';
#endif
}

}  // namespace kelvarn
