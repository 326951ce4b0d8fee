#include "run/sensor.h"

#include <chrono>
#include <memory>

#include "common/area.h"
#include "common/text.h"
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
    ReportSetupError(ctx, "Error 1006: Profile " + ctx.ProfilePath + " cannot be read...",
                     ProfileProblemText(ctx));
    CloseTraceFile(ctx);
    return;
  }
  RunSequence(ctx);
}

// Why the run read nothing, in words for the person at the monitor; empty when it had entries.
std::string NothingReadText(const TRunContext& ctx) {
  switch (ctx.NothingRead) {
    case TNothingRead::No:
      break;
    case TNothingRead::NoScanKeyword:
      return "the parameter line has no Scan= keyword (Scan=All reads every entry)";
    case TNothingRead::NoEntries:
      return "the profile holds no entry line the sensor reads";
    case TNothingRead::ScanMatchesNone:
      return "no entry line of the profile holds the Scan= word '" + ctx.ScanFilter + "'";
    case TNothingRead::AreaLeavesNone:
      for (const TArea& area : kAreas) {
        if (ctx.AreaFilter == std::string(1, area.Letter)) {
          return "the area keyword '" + Trim(area.Keyword) +
                 "' leaves no entry of Scan=" + ctx.ScanFilter;
        }
      }
      return "the area keyword leaves no entry of Scan=" + ctx.ScanFilter;
  }
  return std::string();
}

TRunFacts Facts(TRunContext& ctx) {
  TRunFacts facts;
  facts.Description = ctx.Description;
  facts.NothingRead = NothingReadText(ctx);
  facts.Seconds = std::chrono::duration<double>(ctx.Os->SteadyNow() - ctx.RunStart).count();
  return facts;
}

}  // namespace

TResult<int, TAbnormalEnd> RunSensor(TPlatform& os) {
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
    return Failure(TAbnormalEnd{AbandonRun(*ctx, failure.what())}, failure.what());
  }
}

}  // namespace kelvarn
