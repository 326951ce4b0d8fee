#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace kelvarn {

// The sensor directory the exporter serves, found once when it starts, as a scan finds it: the
// directory KELVARN_SENSOR_DIR names (taken as it is: the scans' own start-up judges its dialect
// record), which must be a directory, else the current directory when it holds a dialect record,
// else the first candidate below the install root of the path file. nullopt when there is none,
// with *problem set to a sentence that says why (for a named directory, the name and the
// system's reason); nothing is written to standard output either way.
std::optional<std::string> ServedSensorDir(TPlatform& os, std::string* problem);

}  // namespace kelvarn
