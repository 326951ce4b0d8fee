#pragma once

#include <string>
#include <vector>

#include "plc/s7client.h"

// The controller's own health as `s7read HOST --status` shows it, read from its system status
// lists through the sensor's client and decoded as the sensor decodes them: the operating state
// and the cause of its last change, the mode switch, the protection level and the checksums, the
// LEDs and those of them that show a fault, the connections, the identity, and the newest
// entries of the diagnostic buffer with their texts.
namespace kelvarn {

// The newest diagnostic buffer entries the report shows.
inline constexpr int kReportedEvents = 10;

// Reads the lists and gives the report's lines, without line ends. A list the controller does
// not give, or one that cannot be decoded, is a line saying so in the place of its facts; the
// others are reported as they come. Texts from the controller pass the filter of profile texts.
std::vector<std::string> StatusReport(TS7Client& client);

}  // namespace kelvarn
