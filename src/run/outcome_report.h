#pragma once

#include <string>

#include "common/run_context.h"
#include "plc/connect_plc.h"
#include "values/parsed_entry.h"
#include "values/reading.h"

// What the run reports for each outcome of its steps, in the trace and in the result document:
// the connection, each entry's read and decoding, and the failures that end a run early.
namespace kelvarn {

// True for code 0. Otherwise traces "SPS <what> --> <failure text>", reports
// "<what>: <failure text>" as a read error in the document (which sets ErrorSeen) and returns
// false. `what` is trimmed in both.
bool CheckResult(TRunContext& ctx, int code, const std::string& what);

// The trace line of a step of the connection set-up.
void ReportConnectStep(TRunContext& ctx, TConnectStep step);

// The outcome of the connection set-up: a failure through CheckResult under "Unit Connection",
// or, when the run's time budget was used up by then (`out_of_time`), as a failure that names the
// budget and then the library's text; success as the trace lines of the connection and of the
// PDU sizes. True when connected.
bool ReportConnection(TRunContext& ctx, const TConnection& connection, int code,
                      bool out_of_time = false);

// An entry that cannot be addressed, read or decoded: traces "SPS <area code>-Read --> <text>"
// and reports "<area code>-Read: <text>" as a read error of `entry`. The run goes on with the
// next entry.
void ReportEntryError(TRunContext& ctx, const TParsedEntry& entry, const std::string& text);

// An entry that is not read: an invalid address is reported as an entry error; an area code of
// no known width names nothing to read and shows nothing.
void ReportUnreadEntry(TRunContext& ctx, const TParsedEntry& entry);

// What follows the request line of an entry that was read: its read error, or its dump and then
// its channel (or, when the bytes give none, the reason as an entry error).
void ReportEntryRead(TRunContext& ctx, const TParsedEntry& entry, const TReading& reading);

// The clock read raised an exception: the fatal error "Error 1008: SPS Date/Time failed...".
void ReportClockFailure(TRunContext& ctx);

}  // namespace kelvarn
