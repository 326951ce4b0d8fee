#pragma once

#include <cstdint>
#include <string>

// What the event IDs of the controller's diagnostic buffer and mode transitions mean, for the
// person at the monitor. An event ID is the event class (bits 12 to 15), its identifiers
// (bit 8: the event enters a state, 0 when it leaves one; bit 9: entered in the diagnostic
// buffer; bit 10: an internal error; bit 11: an external one) and its number (bits 0 to 7).
namespace kelvarn {

// The text of an event ID: the documentation's text for the common events (mode transitions,
// STOP causes, program errors, module and rack failures, memory card and communication events),
// else its class ("asynchronous error, event 0x39D9"), "entering" or "leaving" a state where
// the ID says so.
std::string DiagEventText(uint16_t event_id);

}  // namespace kelvarn
