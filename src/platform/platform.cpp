#include "platform/platform.h"

namespace kelvarn {

bool IsValidInstallRoot(std::string_view root) {
#ifdef _WIN32
  // A drive letter or any other path with a colon; a share path such as \\server\x has none.
  return root.find(':') != std::string_view::npos;
#else
  return !root.empty() && root.front() == '/';
#endif
}

}  // namespace kelvarn
