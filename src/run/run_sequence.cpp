#include "run/run_sequence.h"

#include <memory>

#include "common/text.h"
#include "output/document.h"
#include "output/read_lines.h"
#include "output/trace.h"
#include "plc/budget_deadline.h"
#include "plc/connect_plc.h"
#include "plc/entry_scan.h"
#include "plc/s7client.h"
#include "profile/entry_parser.h"
#include "run/outcome_report.h"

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

void ReadEntries(TRunContext& ctx, TReadMode mode, const TDecodeContext& context) {
  const std::vector<TParsedEntry> entries = ParseEntries(ctx.Entries);
  const TRunBudget budget(*ctx.Os, ctx.RunStart, ctx.BudgetLimit);
  // Packed, every entry is read before the first is shown. One read per entry is for diagnosis:
  // each entry is read right after its request line is traced, so that the trace of a run that
  // hangs ends at the entry in flight.
  std::vector<TReading> readings;
  if (mode == TReadMode::Packed) {
    readings = ReadEntryAndHealthReadings(*ctx.Client, budget, entries, context);
  }
  // One read per entry reads the health entries' lists alone, when the first of them (they sort
  // last) comes.
  bool health_read = mode == TReadMode::Packed;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TParsedEntry& entry = entries[i];
    if (entry.IsHealth()) {
      if (!health_read) {
        THealthLists lists(HealthListsNeeded(entries));
        const bool lists_read = ReadHealthLists(*ctx.Client, budget, &lists);
        readings = HealthReadings(budget, entries, lists, lists_read, context);
        health_read = true;
      }
      ReportEntryRead(ctx, entry, readings[i]);
      continue;
    }
    if (!entry.IsRead()) {
      ReportUnreadEntry(ctx, entry);
      continue;
    }
    Trace(ctx, GetLine(entry.AreaCode, entry.DbNumber, entry.Start, entry.Items(), entry.Bytes));
    ReportEntryRead(ctx, entry,
                    mode == TReadMode::Packed
                        ? readings[i]
                        : ReadSingleEntry(*ctx.Client, budget, entry, context));
  }
}

void RunSequence(TRunContext& ctx) {
  TConnection connection;
  if (!ProfileConnection(ctx, &connection)) {
    ReportSetupError(ctx, "Error 1007: Profile Parameters invalid...");
    CloseTraceFile(ctx);
    return;
  }
  Trace(ctx, "SNS " + ctx.ProgramName + " Ver " + ctx.Version + " / " + ctx.BuildDate);
  Trace(ctx, "SNS Params: " + ShortenedParams(ctx));
  Trace(ctx, "SNS IP=" + ctx.IpText + ",SPS=" + ctx.PlcType);
  Trace(ctx, "SPS Starting Connection...");

  auto client = std::make_unique<TS7Client>();
  ctx.Client = client.get();
  OpenDocument(ctx);
  // The run's budget holds for every exchange with the controller, the connection's included.
  const TRunBudget budget(*ctx.Os, ctx.RunStart, ctx.BudgetLimit);
  const int connect_result =
      ConnectPlc(*client, *ctx.Os, connection, budget,
                 [&](TConnectStep step, int) { ReportConnectStep(ctx, step); });
  if (ReportConnection(ctx, connection, connect_result, budget.UsedUp())) {
    // A LOGO! has no clock to read; the entries that are ages say so.
    TDecodeContext context = NoClockContext();
    if (!connection.ByTsap) {
      // A failed read leaves the clock at 0 (30.12.99 00:00); only an exception ends the run.
      double plc_clock = 0;
      int clock_result = 0;
      try {
        const TBudgetDeadline deadline(*client, budget);
        clock_result = client->GetPlcDateTime(plc_clock);
      } catch (...) {
        ReportClockFailure(ctx);
        FatalEnd(ctx, client);
        return;
      }
      Trace(ctx, "PDU Date/Time: " + FormatClock(plc_clock));
      context = ClockReadContext(clock_result, plc_clock);
      const TClockTime host = ctx.Os->LocalTime();
      context.HostSecondOfDay = host.Hour * 3600 + host.Minute * 60 + host.Second;
    }
    ReadEntries(ctx, ctx.SingleReads ? TReadMode::Single : TReadMode::Packed, context);
    if (!ctx.ErrorSeen) {
      EmitSummary(ctx, "(SPS) " + ctx.Description + ": Values of " + SummaryWord(ctx.Params));
    }
    client->Disconnect();
  }
  CloseDocument(ctx);
  Trace(ctx, "SPS Ending Connection...");
  client.reset();
  ctx.Client = nullptr;
  CloseTraceFile(ctx);
  // The monitor reads the document before the process ends, unless its dialect waits for the end.
  if (!Contains(ctx.Params, "Profiler.Prf") && PausesAtEnd(ctx)) ctx.Os->Pause(kEndPauseMs);
}

}  // namespace kelvarn
