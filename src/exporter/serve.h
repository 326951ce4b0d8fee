#pragma once

#include <string>

#include "platform/platform.h"

// `kelvarn --serve [ADDRESS:]PORT`: the Prometheus exporter (Linux only).
namespace kelvarn {

// The exporter's program: serves probes, each a scan by `sensor_program`, until SIGTERM, SIGINT
// or SIGHUP, then waits for the scans in flight and returns 0; 2 after bad arguments, no sensor
// directory (or a KELVARN_SENSOR_DIR that names no directory), or an address that cannot be had
// (a line on standard error says why). Its log (a line when it starts, when it stops, and for
// each probe that failed) goes to standard error in logfmt. `argv` is as
// the sensor got it: "--serve" first.
int Serve(int argc, char** argv, TPlatform& os, const std::string& sensor_program);

}  // namespace kelvarn
