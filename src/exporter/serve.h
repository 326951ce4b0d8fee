#pragma once

#include <string_view>

#include "platform/platform.h"

// `kelvarn --serve [ADDRESS:]PORT`: the Prometheus exporter (Linux only).
namespace kelvarn {

// True when the first argument asks for the exporter.
inline bool IsServeCommand(std::string_view first_argument) { return first_argument == "--serve"; }

// The file name of the exporter's program, which stands beside the sensor's.
inline constexpr const char* kExporterProgram = "kelvarn-exporter";

// `kelvarn --serve ...` in the sensor's program: replaces the process with the exporter's program
// beside it (kExporterProgram), handing it the sensor's own path and the arguments. The sensor
// links none of the exporter's HTTP, so that a scan starts as fast as it did. Returns only when
// the exporter cannot be started (2, after a line on standard error). On Windows it says that the
// exporter is not available there and returns 2.
int StartExporter(int argc, char** argv);

// The exporter's program: serves probes, each a scan by `sensor_program`, until SIGTERM, SIGINT
// or SIGHUP, then waits for the scans in flight and returns 0; 2 after bad arguments, no sensor
// directory (or a KELVARN_SENSOR_DIR that names no directory), or an address that cannot be had
// (a line on standard error says why). Its log (a line when it starts, when it stops, and for
// each probe that failed) goes to standard error in logfmt. `argv` is as
// the sensor got it: "--serve" first.
int Serve(int argc, char** argv, TPlatform& os, const std::string& sensor_program);

}  // namespace kelvarn
