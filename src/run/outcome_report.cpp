#include "run/outcome_report.h"

#include "common/text.h"
#include "output/document.h"
#include "output/read_lines.h"
#include "output/trace.h"
#include "plc/error_text.h"
#include "plc/s7client.h"
#include "values/channel.h"

namespace kelvarn {
namespace {

// Every failure after the document is opened reads alike: a trace line naming the subject and the
// text, and the same pair as a read error of the document. `entry` is the entry concerned, when
// there is one.
void ReportFailure(TRunContext& ctx, const std::string& subject, const std::string& text,
                   const TParsedEntry* entry = nullptr) {
  Trace(ctx, "SPS " + subject + " --> " + text);
  ReportReadError(ctx, subject + ": " + text, entry);
}

void TracePdu(TRunContext& ctx) {
  Trace(ctx, "PDU Requested = " + IntToStr(ctx.Client->PduRequested()));
  Trace(ctx, "PDU Negotiated = " + IntToStr(ctx.Client->PduNegotiated()));
}

}  // namespace

bool CheckResult(TRunContext& ctx, int code, const std::string& what) {
  if (code == 0) return true;
  ReportFailure(ctx, Trim(what), FailureText(code));
  return false;
}

void ReportConnectStep(TRunContext& ctx, TConnectStep step) {
  switch (step) {
    case TConnectStep::TypeSet:
      Trace(ctx, "SPS Connection-Type: " + ConnectionTypeName(ctx.ConnType));
      break;
    case TConnectStep::Retrying:
      Trace(ctx, "SPS Connection failed - Retry");
      break;
  }
}

bool ReportConnection(TRunContext& ctx, const TConnection& connection, int code, bool out_of_time) {
  if (code != 0 && out_of_time) {
    ReportFailure(ctx, "Unit Connection", OutOfTimeConnectText(code, ctx.BudgetLimit));
    return false;
  }
  if (!CheckResult(ctx, code, "Unit Connection")) return false;
  if (connection.ByTsap) {
    Trace(ctx, "SPS Connected: " + connection.Address + ", LTsap=" + connection.LocalTsapText +
                   ", RTsap=" + connection.RemoteTsapText);
  } else {
    Trace(ctx, "SPS Connected: " + connection.Address + " Rack=" + IntToStr(connection.Rack) +
                   ", Slot=" + IntToStr(connection.Slot));
  }
  TracePdu(ctx);
  return true;
}

void ReportEntryError(TRunContext& ctx, const TParsedEntry& entry, const std::string& text) {
  ReportFailure(ctx, Trim(entry.AreaCode + "-Read"), text, &entry);
}

void ReportUnreadEntry(TRunContext& ctx, const TParsedEntry& entry) {
  if (!entry.Valid) {
    TReading invalid;
    invalid.Error = TReadingError::InvalidAddress;
    ReportEntryError(ctx, entry, ReadingErrorText(entry, invalid));
  }
}

void ReportEntryRead(TRunContext& ctx, const TParsedEntry& entry, const TReading& reading) {
  if (!reading.WasRead()) {
    ReportEntryError(ctx, entry, ReadingErrorText(entry, reading));
    return;
  }
  const std::string dump =
      DumpLine(reading.Bytes.data(), static_cast<int32_t>(reading.Bytes.size()));
  if (!dump.empty()) Trace(ctx, dump);
  if (!reading.HasValue()) {
    ReportEntryError(ctx, entry, ReadingErrorText(entry, reading));
    return;
  }
  EmitChannel(ctx, MakeChannel(entry, reading));
}

void ReportClockFailure(TRunContext& ctx) {
  ReportFatalError(ctx, "Error 1008: SPS Date/Time failed...");
}

}  // namespace kelvarn
