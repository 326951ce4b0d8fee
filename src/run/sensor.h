#pragma once

#include "platform/platform.h"

namespace kelvarn {

// One whole scan on the given operating system: start-up, profile, run sequence, and the end of
// the document. Returns the exit code of the process (0 but where the dialect says otherwise).
// Every orderly end returns normally; only a failed write to standard output throws.
int RunSensor(TPlatform& os);

}  // namespace kelvarn
