#pragma once

#include <string>
#include <vector>

#include "common/run_context.h"
#include "output/trace.h"
#include "support/fake_platform.h"

namespace kelvarn::testing {

// The run record wired to an in-memory operating system, in a given dialect, with its sensor
// directory set; Traced() opens the trace file there. Standard output is os.Stdout.
class TTestRun {
 public:
  explicit TTestRun(TDialect dialect = dlXml) {
    ctx.Os = &os;
    ctx.Dialect = dialect;
    ctx.SensorDir = "/s";
  }
  TTestRun(const TTestRun&) = delete;
  TTestRun& operator=(const TTestRun&) = delete;

  bool Traced() { return OpenTraceFile(ctx).Ok(); }
  // The trace file as written so far, and its messages without their time stamps.
  std::string TraceText() { return os.Files[TraceFilePath(ctx.SensorDir)]; }
  std::vector<std::string> TraceLines() { return TraceMessages(TraceText()); }

  TFakePlatform os;
  TRunContext ctx;
};

}  // namespace kelvarn::testing
