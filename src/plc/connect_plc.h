#pragma once

#include <string>

#include "common/run_context.h"

namespace kelvarn {

// Connects ctx.Client to the controller of the profile: by TSAPs for a "LOGO!" module, otherwise
// by rack and slot with one retry after a 2000 ms pause. Traces the outcome; a failure is
// reported through CheckResult. True when the last connect call succeeded.
bool ConnectPlc(TRunContext& ctx);

// Closes the connection; the result is not examined.
void DisconnectPlc(TRunContext& ctx);

// The name the trace shows for a connection type.
std::string ConnectionTypeName(uint16_t conn_type);

// The 16-bit TSAP of a profile text such as "01.00": the hex digits at positions 1, 2, 4, 5.
uint16_t TsapFromText(const std::string& text);

}  // namespace kelvarn
