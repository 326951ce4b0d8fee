#include "plc/entry_error.h"

#include "output/document.h"
#include "output/trace.h"

namespace kelvarn {

void ReportEntryError(TRunContext& ctx, const std::string& text) {
  Trace(ctx, "SPS " + ctx.AreaCode + "-Read --> " + text);
  ReportReadError(ctx, ctx.AreaCode + "-Read: " + text);
}

}  // namespace kelvarn
