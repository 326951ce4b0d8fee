#include "run/run_sequence.h"

#include <memory>

#include "common/text.h"
#include "output/document.h"
#include "output/trace.h"
#include "plc/connect_plc.h"
#include "plc/entry_address.h"
#include "plc/entry_scan.h"
#include "plc/s7client.h"

namespace kelvarn {
namespace {

constexpr int kEndPauseMs = 2000;

// After the clock read raised an exception: take the client down and end at once.
void FatalEnd(TRunContext& ctx, std::unique_ptr<TS7Client>& client) {
  client->Disconnect();
  Trace(ctx, "SPS Ending Connection...");
  client.reset();
  ctx.Client = nullptr;
  CloseTraceFile(ctx);
}

}  // namespace

std::string ShortenedParams(const TRunContext& ctx) {
  std::string text = ctx.Params;
  if (int at = Pos(" #", text); at > 0) text.resize(at - 1);
  if (int at = Pos(" (", text); at > 0) text.resize(at - 1);
  if (text.compare(0, 4, "(Par") == 0) text.clear();
  if (text.compare(0, 12, "Profiler.Prf") == 0) text = ctx.ProfileName + Copy(text, 13);
  return text;
}

std::string SummaryWord(const std::string& params) {
  const int blank = Pos(" ", params);
  const std::string word = Copy(params, blank > 0 ? blank + 1 : 1) + " ";
  return word.substr(0, word.find(' '));
}

void ReadEntries(TRunContext& ctx) {
  const std::vector<TEntryAddress> entries = ParseEntryAddresses(ctx.Entries);
  // A data-block entry's slot holds its rewritten text from here on (DB10.DBW2: ... as DW2: ...).
  for (size_t i = 0; i < entries.size(); ++i) ctx.Entries[i] = entries[i].EntryText;
  ScanEntries(ctx, entries, ReadModeFromEnvironment());
}

void RunSequence(TRunContext& ctx) {
  if (ctx.IpText.empty() || ctx.RackText.empty() || ctx.SlotText.empty() ||
      !ParseDecimal(ctx.RackText, &ctx.Rack) || !ParseDecimal(ctx.SlotText, &ctx.Slot)) {
    ReportSetupError(ctx, "Error 1007: Profile Parameters invalid...");
    CloseTraceFile(ctx);
    return;
  }
  ctx.PlcAddress = ctx.IpText;
  Trace(ctx, "SNS " + ctx.ProgramName + " Ver " + ctx.Version + " / " + ctx.BuildDate);
  Trace(ctx, "SNS Params: " + ShortenedParams(ctx));
  Trace(ctx, "SNS IP=" + ctx.IpText + ",SPS=" + ctx.PlcType);
  Trace(ctx, "SPS Starting Connection...");

  auto client = std::make_unique<TS7Client>();
  ctx.Client = client.get();
  OpenDocument(ctx);
  const bool connected = ConnectPlc(ctx);
  if (connected) {
    if (ctx.PlcType != "LOGO!") {
      try {
        client->GetPlcDateTime(ctx.PlcClock);
      } catch (...) {
        ReportFatalError(ctx, "Error 1008: SPS Date/Time failed...");
        FatalEnd(ctx, client);
        return;
      }
      Trace(ctx, "PDU Date/Time: " + FormatClock(ctx.PlcClock));
    }
    ReadEntries(ctx);
    if (!ctx.ErrorSeen) {
      EmitSummary(ctx, "(SPS) " + ctx.Description + ": Values of " + SummaryWord(ctx.Params));
    }
    DisconnectPlc(ctx);
  }
  CloseDocument(ctx);
  Trace(ctx, "SPS Ending Connection...");
  client.reset();
  ctx.Client = nullptr;
  CloseTraceFile(ctx);
  if (!Contains(ctx.Params, "Profiler.Prf")) ctx.Os->Pause(kEndPauseMs);
}

}  // namespace kelvarn
