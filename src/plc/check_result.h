#pragma once

#include <string>

#include "common/run_context.h"

namespace kelvarn {

// The library's text for a result code, or "LIB : Error getting text" when it has none.
std::string ErrorText(int code);

// True for code 0. Otherwise traces "SPS <what> --> <error text>", reports "<what>: <error text>"
// as a read error in the document (which sets ErrorSeen) and returns false.
bool CheckResult(TRunContext& ctx, int code, const std::string& what);

}  // namespace kelvarn
