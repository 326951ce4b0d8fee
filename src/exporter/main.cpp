// kelvarn-exporter: the Prometheus exporter, started as
// `kelvarn --serve [ADDRESS:]PORT [--web.config.file=FILE]`, which hands it the sensor's program:
// kelvarn-exporter SENSOR_PROGRAM --serve ARGUMENTS.
#include <cstdio>

#include "exporter/serve.h"
#include "platform/platform.h"
#include "run/exporter_launch.h"

int main(int argc, char** argv) {
  // First of all: it makes sure descriptors 0, 1 and 2 are open before anything opens a file.
  auto os = kelvarn::CreateSystemPlatform(argc, argv);
  if (argc < 3 || !kelvarn::IsServeCommand(argv[2])) {
    std::fprintf(stderr, "usage: kelvarn --serve [ADDRESS:]PORT [--web.config.file=FILE]\n");
    return 2;
  }
  return kelvarn::Serve(argc - 1, argv + 1, *os, argv[1]);
}
