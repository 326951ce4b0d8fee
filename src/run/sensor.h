#pragma once

#include "common/dialect.h"
#include "common/plugin_result.h"
#include "platform/platform.h"

namespace kelvarn {

// How a run ended in order: the dialect it wrote, and the state its document reported (always Ok
// but in the Nagios dialect).
struct TRunEnd {
  TDialect Dialect = dlXml;
  TPluginState State = TPluginState::Ok;
};

// One whole scan on the given operating system: start-up, profile, run sequence, and in the
// Nagios dialect the document at the end. Every orderly end returns normally; only a failed write
// to standard output throws.
TRunEnd RunSensor(TPlatform& os);

}  // namespace kelvarn
