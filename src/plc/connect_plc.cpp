#include "plc/connect_plc.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "plc/budget_deadline.h"

namespace kelvarn {
namespace {

constexpr int kRetryPauseMs = 2000;

// `budget` is the run's, or nullptr for waits of the library's own timeouts.
int ConnectByRackAndSlot(TS7Client& client, TPlatform& os, const TConnection& connection,
                         const TRunBudget* budget, const TConnectSteps& step) {
  client.SetConnectionType(connection.ConnType);
  step(TConnectStep::TypeSet, 0);
  int result = client.ConnectTo(connection.Address, connection.Rack, connection.Slot);
  if (!client.Connected()) {
    // One retry: controllers busy with another connection often accept the second attempt. A
    // budget too short for the pause shortens it, and one used up leaves no time for the retry.
    const int pause =
        budget == nullptr
            ? kRetryPauseMs
            : static_cast<int>(std::min<int64_t>(kRetryPauseMs, budget->Remaining().count()));
    if (pause > 0) os.Pause(pause);
    os.DispatchMessages();
    if (budget != nullptr && budget->UsedUp()) return result;
    step(TConnectStep::Retrying, result);
    result = client.ConnectTo(connection.Address, connection.Rack, connection.Slot);
  }
  return result;
}

int ConnectByTsap(TS7Client& client, const TConnection& connection) {
  client.SetConnectionParams(connection.Address, TsapFromText(connection.LocalTsapText),
                             TsapFromText(connection.RemoteTsapText));
  return client.Connect();
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string ConnectionTypeName(uint16_t conn_type) {
  switch (conn_type) {
    case 1:
      return "PG";
    case 2:
      return "OP";
    case 3:
      return "S7 Basic";
    default:
      return "Type " + IntToStr(conn_type);
  }
}

uint16_t TsapFromText(const std::string& text) {
  return static_cast<uint16_t>(HexToInt(Copy(text, 1, 2) + Copy(text, 4, 2)));
}

std::string TsapShown(const std::string& text) {
  char hex[8];
  const uint16_t tsap = TsapFromText(text);
  std::snprintf(hex, sizeof hex, "%02X.%02X", tsap >> 8, tsap & 0xFF);
  return hex;
}

bool IsTsapText(const std::string& text) {
  return text.size() == 5 && IsHexDigit(text[0]) && IsHexDigit(text[1]) && text[2] == '.' &&
         IsHexDigit(text[3]) && IsHexDigit(text[4]);
}

bool ConnectsByTsap(const std::string& plc_type) { return plc_type == "LOGO!"; }

bool ProfileConnection(const TProfile& profile, TConnection* connection) {
  TConnection named;
  if (profile.IpText.empty() || profile.RackText.empty() || profile.SlotText.empty() ||
      !ParseDecimal(profile.RackText, &named.Rack) ||
      !ParseDecimal(profile.SlotText, &named.Slot)) {
    return false;
  }
  named.Address = profile.IpText;
  named.ByTsap = ConnectsByTsap(profile.PlcType);
  named.ConnType = profile.ConnType;
  named.LocalTsapText = profile.LocalTsapText;
  named.RemoteTsapText = profile.RemoteTsapText;
  *connection = named;
  return true;
}

int ConnectPlc(TS7Client& client, TPlatform& os, const TConnection& connection,
               const TConnectSteps& step) {
  return connection.ByTsap ? ConnectByTsap(client, connection)
                           : ConnectByRackAndSlot(client, os, connection, nullptr, step);
}

int ConnectPlc(TS7Client& client, TPlatform& os, const TConnection& connection,
               const TRunBudget& budget, const TConnectSteps& step) {
  const TBudgetDeadline deadline(client, budget);
  return connection.ByTsap ? ConnectByTsap(client, connection)
                           : ConnectByRackAndSlot(client, os, connection, &budget, step);
}

}  // namespace kelvarn
