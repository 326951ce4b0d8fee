#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/profile.h"
#include "common/run_budget.h"
#include "platform/platform.h"
#include "plc/s7client.h"

// The connection set-up: which library calls connect the client to the profile's controller.
namespace kelvarn {

// How the profile names its controller.
struct TConnection {
  std::string Address;  // what the library connects to: IPv4 address or host name, [:port]
  bool ByTsap = false;  // a LOGO! module: by TSAPs rather than by rack and slot
  int32_t Rack = 0;
  int32_t Slot = 0;
  uint16_t ConnType = 1;       // 1 PG, 2 OP, 3 S7 basic (any other number as the profile gives it)
  std::string LocalTsapText;   // "01.00"
  std::string RemoteTsapText;  // "02.00"
};

// True for the controller type connected by TSAPs rather than by rack and slot.
bool ConnectsByTsap(const std::string& plc_type);

// The connection a profile names. False when its address, rack or slot is missing, or rack or
// slot is no whole decimal number: the run stops with error 1007 then.
bool ProfileConnection(const TProfile& profile, TConnection* connection);

// The points of the set-up its caller hears of as they happen, so that it can record them in
// their place among the waits. Each comes with the library's result of the attempt made last
// (0 before the first).
enum class TConnectStep {
  TypeSet,   // the connection type is set; the first attempt follows
  Retrying,  // the first attempt left the client unconnected; after the pause the second follows
};
using TConnectSteps = std::function<void(TConnectStep step, int last_result)>;

// Connects `client`: by TSAPs, or by rack and slot with the connection type, with one retry after
// a 2000 ms pause and one dispatch of window messages when the first attempt leaves the client
// unconnected. Each wait has the library's own timeout. Returns the library's result of the last
// connect call: 0 when connected.
int ConnectPlc(TS7Client& client, TPlatform& os, const TConnection& connection,
               const TConnectSteps& step);

// The same within the run's time budget: no wait of the attempts (the host-name lookup, the TCP
// connect, the connection request, the setup) lasts past its end, and an attempt that finds it
// passed sends nothing and fails with the library's connect timeout. The pause before the retry is
// cut to what is left of the budget, and the retry is skipped (with no Retrying step) when
// nothing is left; the result is then the first attempt's.
int ConnectPlc(TS7Client& client, TPlatform& os, const TConnection& connection,
               const TRunBudget& budget, const TConnectSteps& step);

// The name the trace shows for a connection type.
std::string ConnectionTypeName(uint16_t conn_type);

// The 16-bit TSAP of a profile text such as "01.00": the hex digits at positions 1, 2, 4, 5.
uint16_t TsapFromText(const std::string& text);

// The TSAP the sensor sends for a profile text, as "HH.HH" ("01.00").
std::string TsapShown(const std::string& text);

// True when a TSAP text has the form profiles write: two hexadecimal digits, a dot, two
// hexadecimal digits ("01.00"). The sensor reads other texts too, but not always as meant
// ("0100" gives another TSAP).
bool IsTsapText(const std::string& text);

}  // namespace kelvarn
