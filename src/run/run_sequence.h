#pragma once

#include <string>

#include "common/run_context.h"
#include "plc/entry_scan.h"

namespace kelvarn {

// The body of one scan after the profile has been read: header check, identity trace, client,
// document, connection, controller clock, every entry, summary and teardown.
void RunSequence(TRunContext& ctx);

// Reads every entry of the table, up to the first empty slot or 1025 slots, and reports each in
// entry order: its request line, then its read error or its dump and channel; an invalid address
// as a read error. Ages are told against the clock of `context`. The document and the trace are the
// same in both read modes.
void ReadEntries(TRunContext& ctx, TReadMode mode, const TDecodeContext& context);

// The parameter text of the "SNS Params: " trace line.
std::string ShortenedParams(const TRunContext& ctx);

// The word the summary names after ": Values of ".
std::string SummaryWord(const std::string& params);

}  // namespace kelvarn
