#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/http_server.h"

namespace kelvarn {

// Where the exporter listens unless told otherwise: loopback only, on a port of the range
// Prometheus keeps for exporters.
inline constexpr const char* kDefaultListenHost = "127.0.0.1";
inline constexpr std::uint16_t kDefaultListenPort = 9952;

// Reads `[ADDRESS:]PORT`: "9952", "0.0.0.0:9952", "[::1]:9952" (an IPv6 address in brackets).
// PORT is 0..65535 (0: any free port); ADDRESS defaults to kDefaultListenHost and is checked when
// the server starts. nullopt when the text has no such form.
std::optional<TListenAddress> ParseListenArgument(std::string_view text);

// What `kelvarn --serve` is told: where to listen, and the web configuration file (TLS and
// basic authentication), if any.
struct TServeArguments {
  TListenAddress Address{kDefaultListenHost, kDefaultListenPort};
  std::string WebConfigFile;  // empty: plain HTTP, no login
};

// Reads the arguments after "--serve": at most one [ADDRESS:]PORT and at most one
// --web.config.file=FILE (or --web.config.file FILE, as the Prometheus exporters take it), in
// any order. nullopt with *error set to a sentence for the usage line when they are not so.
std::optional<TServeArguments> ParseServeArguments(const std::vector<std::string_view>& arguments,
                                                   std::string* error);

}  // namespace kelvarn
