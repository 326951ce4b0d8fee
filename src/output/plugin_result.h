#pragma once

#include <string>
#include <vector>

#include "values/channel.h"

// What a run in the Nagios dialect has to say, gathered until the run ends: that dialect's first
// line carries the state, which needs every channel and every error of the run.
namespace kelvarn {

// The state of a check as the Nagios family of monitors reads it; the value is the exit code of
// the process in that dialect.
enum class TPluginState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

struct TPluginResult {
  std::vector<TChannel> Channels;  // in the order they were reported
  std::vector<std::string>
      Errors;                 // read, connection and fatal errors, as the long text shows them
  std::string SetupError;     // the first setup error: the run read nothing
  std::string NothingRead{};  // why the run had no entry to read, when it had none
};

}  // namespace kelvarn
