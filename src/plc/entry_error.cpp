#include "plc/entry_error.h"

#include "output/document.h"
#include "output/trace.h"

namespace kelvarn {

void ReportEntryError(TRunContext& ctx, const std::string& area_code, const std::string& text) {
  Trace(ctx, "SPS " + area_code + "-Read --> " + text);
  ReportReadError(ctx, area_code + "-Read: " + text);
}

}  // namespace kelvarn
