#pragma once

#include "platform/platform.h"
#include "platform/result.h"

namespace kelvarn {

// A run that did not end in order: an exception from below it (memory ran out) left it. Its
// dialect has said what its monitor must see then; ExitCode is what the process returns.
struct TAbnormalEnd {
  int ExitCode = 1;
};

// One whole scan on the given operating system: start-up, profile, run sequence, and the end of
// the document. Gives the exit code of the process (0 but where the dialect says otherwise).
// A run that another exception left ends as its dialect says and is a failure, whose text is the
// exception's; a failed write to standard output throws TOutputFailure, which main alone catches.
TResult<int, TAbnormalEnd> RunSensor(TPlatform& os);

}  // namespace kelvarn
