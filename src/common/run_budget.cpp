#include "common/run_budget.h"

namespace kelvarn {

std::string BudgetText(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  return count > 0 && count % 1000 == 0 ? std::to_string(count / 1000) + " s"
                                        : std::to_string(count) + " ms";
}

std::string BudgetUsedUpText(std::chrono::milliseconds limit) {
  return "SPS Not read - the run's time budget of " + BudgetText(limit) +
         " was used up (the controller answers too slowly)";
}

}  // namespace kelvarn
