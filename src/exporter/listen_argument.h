#pragma once

#include <optional>
#include <string_view>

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

}  // namespace kelvarn
