#pragma once

#include <string>

#include "common/run_context.h"

namespace kelvarn {

// Reports an entry that cannot be addressed or decoded: traces "SPS <AreaCode>-Read --> <text>"
// and writes the read error "<AreaCode>-Read: <text>" into the document, which sets ErrorSeen.
// The run goes on with the next entry.
void ReportEntryError(TRunContext& ctx, const std::string& text);

}  // namespace kelvarn
