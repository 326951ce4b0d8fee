#pragma once

#include <chrono>

#include "common/run_context.h"

// The time budget of a run. The monitor kills a sensor that runs past its timeout (60 s unless
// set otherwise) and then shows no value at all; so no controller exchange starts once this much
// time has passed since the run began, and the entries not read by then are reported instead.
namespace kelvarn {

inline constexpr std::chrono::seconds kRunBudget{40};

// The error text of an entry that was not read because the budget was used up.
inline constexpr const char* kBudgetUsedUpText =
    "SPS Not read - the run's time budget of 40 s was used up (the controller answers too slowly)";

inline bool BudgetUsedUp(const TRunContext& ctx) {
  return std::chrono::steady_clock::now() - ctx.RunStart >= kRunBudget;
}

}  // namespace kelvarn
