#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/http/server.h"
#include "platform/platform.h"
#include "platform/result.h"

// `kelvarn --serve [ADDRESS:]PORT [--web.config.file=FILE]`: the Prometheus exporter (Linux
// only), its arguments, and its run from start to stop.
namespace kelvarn {

// Where the exporter listens unless told otherwise: loopback only, on a port of the range
// Prometheus keeps for exporters.
inline constexpr const char* kDefaultListenHost = "127.0.0.1";
inline constexpr std::uint16_t kDefaultListenPort = 9952;

// Reads `[ADDRESS:]PORT`: "9952", "0.0.0.0:9952", "[::1]:9952" (an IPv6 address in brackets).
// PORT is 0..65535 (0: any free port); ADDRESS defaults to kDefaultListenHost and is checked when
// the server starts. A failure when the text has no such form.
TResult<TListenAddress> ParseListenArgument(std::string_view text);

// What `kelvarn --serve` is told: where to listen, and the web configuration file (TLS and
// basic authentication), if any.
struct TServeArguments {
  TListenAddress Address{kDefaultListenHost, kDefaultListenPort};
  std::string WebConfigFile;  // empty: plain HTTP, no login
};

// Reads the arguments after "--serve": at most one [ADDRESS:]PORT and at most one
// --web.config.file=FILE (or --web.config.file FILE, as the Prometheus exporters take it), in
// any order. When they are not so, the failure is a sentence for the usage line.
TResult<TServeArguments> ParseServeArguments(const std::vector<std::string_view>& arguments);

// The exporter's program: serves probes, each a scan by `sensor_program`, until SIGTERM, SIGINT
// or SIGHUP, then waits for the scans in flight and returns 0; 2 after bad arguments, no sensor
// directory (or a KELVARN_SENSOR_DIR that names no directory), or an address that cannot be had
// (a line on standard error says why). Its log (a line when it starts, when it stops, and for
// each probe that failed) goes to standard error in logfmt. `argv` is as
// the sensor got it: "--serve" first.
int Serve(int argc, char** argv, TPlatform& os, const std::string& sensor_program);

}  // namespace kelvarn
