#pragma once

#include <chrono>
#include <string>

#include "platform/platform.h"

// The time budget of a run. The monitor kills a sensor that runs past its timeout (60 s unless
// set otherwise) and then shows no value at all; so no controller exchange starts once the budget
// has passed since the run began, and the entries not read by then are reported instead.
namespace kelvarn {

inline constexpr std::chrono::seconds kRunBudget{40};

// The error text of an entry that was not read because the run's own budget was used up.
inline constexpr const char* kBudgetUsedUpText =
    "SPS Not read - the run's time budget of 40 s was used up (the controller answers too slowly)";

// A budget as the texts name it: whole seconds as "40 s", anything else as "250 ms".
std::string BudgetText(std::chrono::milliseconds limit);

// The error text of an entry that was not read because the budget of `limit` was used up: the
// budget in force named, so that a caller's shorter budget is not mistaken for the run's own.
// kBudgetUsedUpText for a budget of 40 s.
std::string BudgetUsedUpText(std::chrono::milliseconds limit);

class TRunBudget {
 public:
  // A budget of `limit` from `start` on, by the platform's steady clock.
  TRunBudget(TPlatform& os, std::chrono::steady_clock::time_point start,
             std::chrono::milliseconds limit)
      : os_(&os), start_(start), limit_(limit) {}

  bool UsedUp() const { return os_->SteadyNow() - start_ >= limit_; }
  std::chrono::milliseconds Limit() const { return limit_; }
  // What is left of it, never below zero.
  std::chrono::milliseconds Remaining() const {
    const auto left =
        limit_ - std::chrono::duration_cast<std::chrono::milliseconds>(os_->SteadyNow() - start_);
    return left > std::chrono::milliseconds::zero() ? left : std::chrono::milliseconds::zero();
  }

 private:
  TPlatform* os_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds limit_;
};

}  // namespace kelvarn
