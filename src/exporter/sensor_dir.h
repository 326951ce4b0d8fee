#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace kelvarn {

// The sensor directory the exporter serves, found once when it starts, as a scan finds it: the
// directory KELVARN_SENSOR_DIR names (taken as it is: the scans' own start-up judges its dialect
// record), else the current directory when it holds a dialect record, else the first candidate
// below the install root of the path file. nullopt when there is none; nothing is written to
// standard output either way.
std::optional<std::string> ServedSensorDir(TPlatform& os);

}  // namespace kelvarn
