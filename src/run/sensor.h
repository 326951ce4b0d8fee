#pragma once

#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace kelvarn {

// A run that did not end in order: an exception (memory ran out) left it. Its dialect has said
// what its monitor must see then; ExitCode is what the process returns.
class TAbnormalEnd : public std::runtime_error {
 public:
  TAbnormalEnd(const std::string& reason, int exit_code)
      : std::runtime_error(reason), exit_code_(exit_code) {}
  int ExitCode() const { return exit_code_; }

 private:
  int exit_code_;
};

// One whole scan on the given operating system: start-up, profile, run sequence, and the end of
// the document. Returns the exit code of the process (0 but where the dialect says otherwise).
// Every orderly end returns normally; a failed write to standard output throws TOutputFailure,
// and any other exception ends the run as its dialect says and throws TAbnormalEnd.
int RunSensor(TPlatform& os);

}  // namespace kelvarn
