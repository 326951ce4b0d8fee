#include "run/sensor.h"

#include <memory>

#include "output/document.h"
#include "output/trace.h"
#include "profile/read_profile.h"
#include "run/run_sequence.h"
#include "run/startup.h"

namespace kelvarn {

namespace {

void RunSteps(TRunContext& ctx) {
  if (!StartUp(ctx)) return;
  if (!ReadProfile(ctx)) {
    ReportSetupError(ctx, "Error 1006: Profile " + ctx.ProfilePath + " cannot be read...");
    CloseTraceFile(ctx);
    return;
  }
  RunSequence(ctx);
}

}  // namespace

TRunEnd RunSensor(TPlatform& os) {
  // The record holds 1026 entry slots; keep it off the stack.
  auto ctx = std::make_unique<TRunContext>();
  ctx->Os = &os;
  RunSteps(*ctx);
  TRunEnd end;
  end.State = EndRun(*ctx);
  end.Dialect = ctx->Dialect;
  return end;
}

}  // namespace kelvarn
