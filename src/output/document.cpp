#include "output/document.h"

#include "output/dialects.h"
#include "output/document_writer.h"
#include "output/trace.h"

namespace kelvarn {
namespace {

TDocumentWriter& Writer(TRunContext& ctx) {
  if (!ctx.Document) ctx.Document = DialectInfo(ctx.Dialect).MakeWriter(*ctx.Os);
  return *ctx.Document;
}

}  // namespace

void OpenDocument(TRunContext& ctx) { Writer(ctx).Open(); }

void CloseDocument(TRunContext& ctx) { Writer(ctx).Close(); }

void EmitChannel(TRunContext& ctx, const TChannel& channel) {
  ++ctx.ChannelCount;
  // A dialect whose monitor reads numbers only has no channel for a text.
  if (channel.Reading.Form == TValueForm::Text &&
      DialectInfo(ctx.Dialect).Texts == TTextShown::LeftOut) {
    return;
  }
  Writer(ctx).Channel(channel);
}

void EmitSummary(TRunContext& ctx, const std::string& text) { Writer(ctx).Summary(text); }

void ReportReadError(TRunContext& ctx, const std::string& message, const TParsedEntry* entry) {
  ctx.ErrorSeen = true;
  Writer(ctx).ReadError(message, entry);
}

void ReportFatalError(TRunContext& ctx, const std::string& message) {
  ctx.ErrorSeen = true;
  Trace(ctx, "SPS " + message);
  Writer(ctx).FatalError(message);
}

void ReportSetupError(TRunContext& ctx, const std::string& message, const std::string& with_cause) {
  Writer(ctx).SetupError(message, with_cause);
}

void ReportTraceFileFailed(TRunContext& ctx, const std::string& path, const std::string& reason) {
  Writer(ctx).TraceFileFailed(path, reason);
}

bool PausesAtEnd(const TRunContext& ctx) { return DialectInfo(ctx.Dialect).PausesAtEnd; }

int EndRun(TRunContext& ctx, const TRunFacts& facts) { return Writer(ctx).End(facts); }

int AbandonRun(TRunContext& ctx, const std::string& reason) { return Writer(ctx).Abandon(reason); }

}  // namespace kelvarn
