#include "plc/connect_plc.h"

#include "common/text.h"
#include "output/trace.h"
#include "plc/check_result.h"
#include "plc/s7client.h"

namespace kelvarn {
namespace {

constexpr int kRetryPauseMs = 2000;

void TracePdu(TRunContext& ctx) {
  Trace(ctx, "PDU Requested = " + IntToStr(ctx.Client->PduRequested()));
  Trace(ctx, "PDU Negotiated = " + IntToStr(ctx.Client->PduNegotiated()));
}

bool ConnectByRackAndSlot(TRunContext& ctx) {
  TS7Client& client = *ctx.Client;
  client.SetConnectionType(ctx.ConnType);
  Trace(ctx, "SPS Connection-Type: " + ConnectionTypeName(ctx.ConnType));
  int result = client.ConnectTo(ctx.PlcAddress, ctx.Rack, ctx.Slot);
  if (!client.Connected()) {
    // One retry: controllers busy with another connection often accept the second attempt.
    ctx.Os->Pause(kRetryPauseMs);
    ctx.Os->DispatchMessages();
    Trace(ctx, "SPS Connection failed - Retry");
    result = client.ConnectTo(ctx.PlcAddress, ctx.Rack, ctx.Slot);
  }
  if (CheckResult(ctx, result, "Unit Connection")) {
    Trace(ctx, "SPS Connected: " + ctx.PlcAddress + " Rack=" + IntToStr(ctx.Rack) +
                   ", Slot=" + IntToStr(ctx.Slot));
    TracePdu(ctx);
  }
  return result == 0;
}

bool ConnectByTsap(TRunContext& ctx) {
  TS7Client& client = *ctx.Client;
  client.SetConnectionParams(ctx.PlcAddress, TsapFromText(ctx.LocalTsapText),
                             TsapFromText(ctx.RemoteTsapText));
  int result = client.Connect();
  if (CheckResult(ctx, result, "Unit Connection")) {
    Trace(ctx, "SPS Connected: " + ctx.PlcAddress + ", LTsap=" + ctx.LocalTsapText +
                   ", RTsap=" + ctx.RemoteTsapText);
    TracePdu(ctx);
  }
  return result == 0;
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

bool ConnectPlc(TRunContext& ctx) {
  return ctx.PlcType == "LOGO!" ? ConnectByTsap(ctx) : ConnectByRackAndSlot(ctx);
}

void DisconnectPlc(TRunContext& ctx) { ctx.Client->Disconnect(); }

}  // namespace kelvarn
