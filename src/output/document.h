#pragma once

#include <string>

#include "common/run_context.h"
#include "output/document_writer.h"
#include "values/channel.h"
#include "values/parsed_entry.h"

// The result document on standard output, in the run's dialect: the operations the run calls, in
// the order output/document_writer.h gives. Each keeps the run's record of the document
// (ErrorSeen, ChannelCount) and hands the rest to the writer of ctx.Dialect, made at the first
// operation. Every text (names, values, units, summary and error texts, which may quote the
// profile) passes PrintableText in every dialect, so that no text can break a line or the XML; a
// failed write to standard output throws TOutputFailure.
namespace kelvarn {

void OpenDocument(TRunContext& ctx);
void CloseDocument(TRunContext& ctx);
// Counts the channel (ChannelCount) and writes it; a text only in the dialects that show texts.
void EmitChannel(TRunContext& ctx, const TChannel& channel);
void EmitSummary(TRunContext& ctx, const std::string& text);
// Writes an error inside the open document and sets ErrorSeen. `entry` is the entry the error
// concerns, where there is one.
void ReportReadError(TRunContext& ctx, const std::string& message,
                     const TParsedEntry* entry = nullptr);
// Sets ErrorSeen, traces "SPS " + message, writes the error (and in XML the document's end).
void ReportFatalError(TRunContext& ctx, const std::string& message);
// Writes an error that occurs before the document is opened (in XML a whole document).
// `with_cause`: the same with the path and the system's reason, for the dialects that show it.
void ReportSetupError(TRunContext& ctx, const std::string& message,
                      const std::string& with_cause = "");
// The trace file asked for cannot be created (`reason`: the system's word for why).
void ReportTraceFileFailed(TRunContext& ctx, const std::string& path, const std::string& reason);

// Whether an untraced run of this dialect pauses before it ends (its row of the dialect table).
bool PausesAtEnd(const TRunContext& ctx);

// The end of every run, whichever way it ended: the dialects that gather write their document
// now. Returns the exit code of the process.
int EndRun(TRunContext& ctx, const TRunFacts& facts);

// The end of a run that did not end in order (an exception), for `reason`. Returns the exit code
// of the process.
int AbandonRun(TRunContext& ctx, const std::string& reason);

}  // namespace kelvarn
