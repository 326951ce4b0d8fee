// The exporter on a platform it is not built for: the command is known, but refused.
#include <cstdio>

#include "exporter/serve.h"

namespace kelvarn {

int StartExporter(int, char**) {
  std::fprintf(stderr, "Kelvarn: --serve is not available on Windows; run the exporter on Linux\n");
  return 2;
}

}  // namespace kelvarn
