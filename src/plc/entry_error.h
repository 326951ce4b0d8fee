#pragma once

#include <string>

#include "common/run_context.h"

namespace kelvarn {

// Reports an entry that cannot be addressed, read or decoded: traces
// "SPS <area code>-Read --> <text>" and writes the read error "<area code>-Read: <text>" into the
// document, which sets ErrorSeen. The run goes on with the next entry.
void ReportEntryError(TRunContext& ctx, const std::string& area_code, const std::string& text);

}  // namespace kelvarn
