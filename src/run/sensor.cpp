#include "run/sensor.h"

#include <chrono>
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

TRunFacts Facts(TRunContext& ctx) {
  TRunFacts facts;
  facts.Description = ctx.Description;
  facts.ProfileFile = ctx.Os->Argument(1);
  facts.Seconds = std::chrono::duration<double>(ctx.Os->SteadyNow() - ctx.RunStart).count();
  return facts;
}

}  // namespace

int RunSensor(TPlatform& os) {
  // The record holds 1026 entry slots; keep it off the stack.
  auto ctx = std::make_unique<TRunContext>();
  ctx->Os = &os;
  ctx->RunStart = os.SteadyNow();
  try {
    RunSteps(*ctx);
    return EndRun(*ctx, Facts(*ctx));
  } catch (const TOutputFailure&) {
    throw;
  } catch (const std::exception& failure) {
    throw TAbnormalEnd(failure.what(), AbandonRun(*ctx, failure.what()));
  }
}

}  // namespace kelvarn
