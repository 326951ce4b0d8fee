#include "plc/connect_plc.h"

#include "common/text.h"
#include "plc/s7client.h"

namespace kelvarn {
namespace {

constexpr int kRetryPauseMs = 2000;

int ConnectByRackAndSlot(const TRunContext& ctx, const TConnectSteps& step) {
  TS7Client& client = *ctx.Client;
  client.SetConnectionType(ctx.ConnType);
  step(TConnectStep::TypeSet, 0);
  int result = client.ConnectTo(ctx.PlcAddress, ctx.Rack, ctx.Slot);
  if (!client.Connected()) {
    // One retry: controllers busy with another connection often accept the second attempt.
    ctx.Os->Pause(kRetryPauseMs);
    ctx.Os->DispatchMessages();
    step(TConnectStep::Retrying, result);
    result = client.ConnectTo(ctx.PlcAddress, ctx.Rack, ctx.Slot);
  }
  return result;
}

int ConnectByTsap(const TRunContext& ctx) {
  TS7Client& client = *ctx.Client;
  client.SetConnectionParams(ctx.PlcAddress, TsapFromText(ctx.LocalTsapText),
                             TsapFromText(ctx.RemoteTsapText));
  return client.Connect();
}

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

bool ConnectsByTsap(const TRunContext& ctx) { return ctx.PlcType == "LOGO!"; }

int ConnectPlc(const TRunContext& ctx, const TConnectSteps& step) {
  return ConnectsByTsap(ctx) ? ConnectByTsap(ctx) : ConnectByRackAndSlot(ctx, step);
}

void DisconnectPlc(const TRunContext& ctx) { ctx.Client->Disconnect(); }

}  // namespace kelvarn
