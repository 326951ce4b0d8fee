#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/run_context.h"

// The connection set-up: which library calls connect ctx.Client to the profile's controller.
namespace kelvarn {

// The points of the set-up its caller hears of as they happen, so that it can record them in
// their place among the waits. Each comes with the library's result of the attempt made last
// (0 before the first).
enum class TConnectStep {
  TypeSet,   // the connection type is set; the first attempt follows
  Retrying,  // the first attempt left the client unconnected; after the pause the second follows
};

// True for the module that is connected by TSAPs rather than by rack and slot.
bool ConnectsByTsap(const TRunContext& ctx);

// Connects ctx.Client: by TSAPs for a "LOGO!" module (ctx.LocalTsapText, ctx.RemoteTsapText),
// otherwise by rack and slot with ctx.ConnType, with one retry after a 2000 ms pause and one
// dispatch of window messages when the first attempt leaves the client unconnected. Returns the
// library's result of the last connect call: 0 when connected.
using TConnectSteps = std::function<void(TConnectStep step, int last_result)>;
int ConnectPlc(const TRunContext& ctx, const TConnectSteps& step);

// Closes the connection; the result is not examined.
void DisconnectPlc(const TRunContext& ctx);

// The name the trace shows for a connection type.
std::string ConnectionTypeName(uint16_t conn_type);

// The 16-bit TSAP of a profile text such as "01.00": the hex digits at positions 1, 2, 4, 5.
uint16_t TsapFromText(const std::string& text);

}  // namespace kelvarn
