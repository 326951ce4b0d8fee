#pragma once

#include <string>

#include "common/channel.h"
#include "common/run_context.h"

// The result document on standard output, in the run's dialect. Every line of it comes from these
// operations; each line ends with CR LF, and each operation hands its lines to standard output in
// one piece (a failed write throws TOutputFailure). Every text an operation takes (names, values,
// units, summary and error texts, which may quote the profile) first passes PrintableText, so that
// no text can break a line or the XML; then it goes out byte for byte, except that the XML dialect
// writes "&", "<" and ">" as entities so that the document stays well formed.
// The Nagios dialect is the exception: its operations only gather (ctx.Plugin), and EndRun writes
// its whole document, with LF line ends, once the run is over.
namespace kelvarn {

void OpenDocument(TRunContext& ctx);
void CloseDocument(TRunContext& ctx);
// Counts the channel (ChannelCount) and writes it. An empty unit is allowed.
void EmitChannel(TRunContext& ctx, const std::string& name, const std::string& value,
                 const std::string& unit, TValueKind kind);
// The same for a decoded channel; the Nagios dialect also takes its full number and thresholds.
void EmitChannel(TRunContext& ctx, const TChannel& channel);
void EmitSummary(TRunContext& ctx, const std::string& text);
// Writes an error inside the open document and sets ErrorSeen. `entry` names the entry the error
// concerns (its address and name), where there is one; only the Nagios dialect shows it.
void ReportReadError(TRunContext& ctx, const std::string& message, const std::string& entry = "");
// Sets ErrorSeen, traces "SPS " + message, writes the error (and in XML the document's end).
void ReportFatalError(TRunContext& ctx, const std::string& message);
// Writes an error that occurs before the document is opened (in XML a whole document).
void ReportSetupError(TRunContext& ctx, const std::string& message);

// The end of every run, whichever way it ended: the Nagios dialect writes its document now and
// returns its state; the other dialects have written theirs and return TPluginState::Ok.
TPluginState EndRun(TRunContext& ctx);

// The channel name made fit for the keys of the line dialects.
std::string SanitiseName(const std::string& name);

}  // namespace kelvarn
