#pragma once

#include <cstdint>

// What the decoding of a run knows beyond an entry's bytes: the controller clock read at the
// start of the run, against which dates are turned into ages.
namespace kelvarn {

enum class TControllerClock {
  Read,        // read at the start of the run: Clock holds it
  Absent,      // the controller has none to read (a LOGO!)
  Unreadable,  // the read failed, or gave no valid date and time
};

struct TDecodeContext {
  TControllerClock ClockState = TControllerClock::Unreadable;
  // The controller clock as a date-time value (days since 30.12.1899 and the fraction of the
  // day), when ClockState is Read.
  double Clock = 0;
  // The host's local time of day in seconds when the controller clock was read, for the clock's
  // offset (CPU.Clock); -1 when the run did not take it.
  int HostSecondOfDay = -1;
};

// The context of a clock read that returned `result` and `clock`: Read when the read succeeded
// and gave a date (a failed or invalid read leaves the value 0, 30.12.1899, which no controller
// clock holds).
inline TDecodeContext ClockReadContext(int result, double clock) {
  TDecodeContext context;
  if (result == 0 && clock > 0) {
    context.ClockState = TControllerClock::Read;
    context.Clock = clock;
  }
  return context;
}

// The context of a controller that has no clock (a LOGO!).
inline TDecodeContext NoClockContext() {
  TDecodeContext context;
  context.ClockState = TControllerClock::Absent;
  return context;
}

}  // namespace kelvarn
