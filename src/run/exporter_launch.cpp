#include "run/exporter_launch.h"

#include <cstdio>

#ifndef _WIN32
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#endif

namespace kelvarn {

#ifdef _WIN32

// The exporter is a Linux program: the command is known, but refused.
int StartExporter(int, char**) {
  std::fprintf(stderr, "Kelvarn: --serve is not available on Windows; run the exporter on Linux\n");
  return 2;
}

#else

int StartExporter(int argc, char** argv) {
  // The sensor's own file, as the kernel knows it: the exporter's scans run exactly this program.
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    std::fprintf(stderr, "Kelvarn: --serve cannot find the sensor's own program: %s\n",
                 std::strerror(errno));
    return 2;
  }
  const std::string sensor(self, static_cast<size_t>(length));
  const std::string exporter = sensor.substr(0, sensor.rfind('/') + 1) + kExporterProgram;
  std::vector<char*> arguments = {const_cast<char*>(exporter.c_str()),
                                  const_cast<char*>(sensor.c_str())};
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  execv(exporter.c_str(), arguments.data());
  std::fprintf(stderr, "Kelvarn: --serve cannot start the exporter %s: %s\n", exporter.c_str(),
               std::strerror(errno));
  return 2;
}

#endif

}  // namespace kelvarn
