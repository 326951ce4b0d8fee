#include "run/outcome_report.h"

#include "common/channel.h"
#include "common/text.h"
#include "output/document.h"
#include "output/read_lines.h"
#include "output/trace.h"
#include "plc/decode_entry.h"
#include "plc/error_text.h"
#include "plc/run_budget.h"
#include "plc/s7client.h"

namespace kelvarn {
namespace {

// Every failure after the document is opened reads alike: a trace line naming the subject and the
// text, and the same pair as a read error of the document.
// `entry` names the entry concerned, when there is one.
void ReportFailure(TRunContext& ctx, const std::string& subject, const std::string& text,
                   const std::string& entry = "") {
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

bool ReportConnection(TRunContext& ctx, int code) {
  if (!CheckResult(ctx, code, "Unit Connection")) return false;
  if (ConnectsByTsap(ctx)) {
    Trace(ctx, "SPS Connected: " + ctx.PlcAddress + ", LTsap=" + ctx.LocalTsapText +
                   ", RTsap=" + ctx.RemoteTsapText);
  } else {
    Trace(ctx, "SPS Connected: " + ctx.PlcAddress + " Rack=" + IntToStr(ctx.Rack) +
                   ", Slot=" + IntToStr(ctx.Slot));
  }
  TracePdu(ctx);
  return true;
}

void ReportEntryError(TRunContext& ctx, const std::string& area_code, const std::string& text,
                      const std::string& entry) {
  ReportFailure(ctx, area_code + "-Read", text, entry);
}

void ReportUnreadEntry(TRunContext& ctx, const TEntryAddress& entry) {
  if (!entry.Valid) {
    const std::string name = EntryNamePart(entry.OriginalText);
    ReportEntryError(ctx, entry.AreaCode, "Invalid address (" + name + ")", name);
  }
}

void ReportEntryRead(TRunContext& ctx, const TEntryAddress& entry, const TEntryRead& read) {
  const std::string name = EntryNamePart(entry.OriginalText);
  if (read.OutOfTime) {
    ReportEntryError(ctx, entry.AreaCode, kBudgetUsedUpText, name);
    return;
  }
  if (read.Code != 0) {
    ReportFailure(ctx, Trim(entry.AreaCode + "-Read"), FailureText(read.Code), name);
    return;
  }
  const std::string dump = DumpLine(read.Bytes.data(), entry.Bytes());
  if (!dump.empty()) Trace(ctx, dump);
  const TChannel channel = DecodeChannel(entry, read.Bytes.data());
  if (!channel.Error.empty()) {
    ReportEntryError(ctx, entry.AreaCode, channel.Error, name);
    return;
  }
  EmitChannel(ctx, channel);
}

void ReportClockFailure(TRunContext& ctx) {
  ReportFatalError(ctx, "Error 1008: SPS Date/Time failed...");
}

}  // namespace kelvarn
