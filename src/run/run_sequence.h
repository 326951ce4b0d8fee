#pragma once

#include <string>

#include "common/run_context.h"

namespace kelvarn {

// The body of one scan after the profile has been read: header check, identity trace, client,
// document, connection, controller clock, every entry, summary and teardown.
void RunSequence(TRunContext& ctx);

// Reads every entry of the table in order, up to the first empty slot or 1025 slots.
void ReadEntries(TRunContext& ctx);

// The parameter text of the "SNS Params: " trace line.
std::string ShortenedParams(const TRunContext& ctx);

// The word the summary names after ": Values of ".
std::string SummaryWord(const std::string& params);

}  // namespace kelvarn
