#pragma once

#include <string>

#include "platform/platform.h"
#include "prfcheck/profile_check.h"

// The check against the controller itself: connect as the sensor does, then read every entry once,
// packed as the scan reads them, and show what each one gives.
namespace kelvarn {

struct TConnectCheck {
  std::string Report;   // for a person, one line per step and per entry
  bool Failed = false;  // no connection, or an entry that gives no channel
};

// Connects to the profile's controller with the sensor's connection parameters (by TSAPs for
// "LOGO!", else by rack, slot and connection type with the sensor's one retry after 2 s), reports
// the PDU sizes and the controller clock, reads the entries of `check` (those of its parameter
// line, when one was given) in read order with the packed scan and reports each one's line,
// address, bytes, value and unit, or its error with the library's text. Nothing is traced and no
// result document is written.
TConnectCheck ConnectAndRead(TProfileCheck& check, TPlatform& os);

}  // namespace kelvarn
