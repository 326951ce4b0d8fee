#pragma once

#include "platform/platform.h"

namespace kelvarn {

// One whole scan on the given operating system: start-up, profile, run sequence. Every orderly
// end returns normally (exit code 0); only a failed write to standard output throws.
void RunSensor(TPlatform& os);

}  // namespace kelvarn
