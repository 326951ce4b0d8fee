#pragma once

#include <string_view>

#include "platform/platform.h"

// `kelvarn --serve [ADDRESS:]PORT`: the Prometheus exporter (Linux only).
namespace kelvarn {

// True when the first argument asks for the exporter.
inline bool IsServeCommand(std::string_view first_argument) { return first_argument == "--serve"; }

// Serves probes until SIGTERM or SIGINT, then waits for the scans in flight and returns 0; 2 after
// bad arguments, no sensor directory, or an address that cannot be had (a line on standard error
// says why). On Windows it says that the exporter is not available there and returns 2.
int Serve(int argc, char** argv, TPlatform& os);

}  // namespace kelvarn
