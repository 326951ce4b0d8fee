#pragma once

#include <string_view>

// `kelvarn --serve ...`: the sensor's program hands the command to the exporter's program, which
// stands beside it. The sensor links none of the exporter's HTTP, so that a scan starts as fast
// as it did.
namespace kelvarn {

// True when the first argument asks for the exporter.
inline bool IsServeCommand(std::string_view first_argument) { return first_argument == "--serve"; }

// The file name of the exporter's program, which stands beside the sensor's.
inline constexpr const char* kExporterProgram = "kelvarn-exporter";

// Replaces the process with the exporter's program beside the sensor's (kExporterProgram),
// handing it the sensor's own path and the arguments. Returns only when the exporter cannot be
// started (2, after a line on standard error). On Windows, where there is no exporter, it says so
// and returns 2.
int StartExporter(int argc, char** argv);

}  // namespace kelvarn
