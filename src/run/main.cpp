// The sensor program: one process is one scan.
#include <cstdio>

#include "platform/platform.h"
#include "run/sensor.h"

int main(int argc, char** argv) {
  auto os = kelvarn::CreateSystemPlatform(argc, argv);
  try {
    kelvarn::RunSensor(*os);
  } catch (const kelvarn::TOutputFailure& failure) {
    // The monitor can no longer receive a document; say why where a person may see it.
    std::fprintf(stderr, "Kelvarn: %s\n", failure.what());
    return 1;
  }
  return 0;
}
