#include "plc/check_result.h"

#include <cstring>

#include "common/text.h"
#include "drovik.h"
#include "output/document.h"
#include "output/trace.h"

namespace kelvarn {

std::string ErrorText(int code) {
  constexpr int kTextSize = 1024;
  char text[kTextSize] = {};
  if (Cli_ErrorText(code, text, kTextSize) != 0) return "LIB : Error getting text";
  // A text that fills the buffer without a NUL is taken whole.
  return std::string(text, strnlen(text, kTextSize));
}

bool CheckResult(TRunContext& ctx, int code, const std::string& what) {
  if (code == 0) return true;
  // Negative codes come from outside the library's own range; they all read alike.
  const std::string error = code < 0 ? "SPS Library Error (-1)" : "SPS " + Trim(ErrorText(code));
  const std::string subject = Trim(what);
  Trace(ctx, "SPS " + subject + " --> " + error);
  ReportReadError(ctx, subject + ": " + error);
  ctx.ErrorSeen = true;
  return false;
}

}  // namespace kelvarn
