#pragma once

#include <string>
#include <string_view>

#include "common/run_context.h"
#include "platform/result.h"

// The trace file Profiler.Trc: a time-stamped record of one run for the person setting up a
// profile. Each line is "hh:mm:ss", a blank and the message, ending with CR LF.
namespace kelvarn {

// The trace file's path in a sensor directory.
std::string TraceFilePath(const std::string& sensor_dir);

// Creates (replaces) the trace file and sets TraceOn. When it cannot be created, the failure's
// text is the system's word for why.
TStatus OpenTraceFile(TRunContext& ctx);

// Appends one line when TraceOn; otherwise does nothing. The message passes PrintableText, so
// that it stays one line.
void Trace(TRunContext& ctx, std::string_view message);

// Closes the trace file, if open. Later Trace calls write nothing.
void CloseTraceFile(TRunContext& ctx);

}  // namespace kelvarn
