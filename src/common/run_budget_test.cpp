#include "common/run_budget.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

// The texts name the budget in force: the run's own 40 s word for word as ever, a caller's
// shorter one as it was given.
TEST(RunBudgetTest, TheUsedUpTextNamesTheBudgetInForce) {
  struct TCase {
    int Milliseconds;
    const char* Named;
  } const cases[] = {
      {40000, "40 s"}, {11000, "11 s"}, {11500, "11500 ms"}, {250, "250 ms"}, {0, "0 ms"}};
  for (const TCase& c : cases) {
    EXPECT_EQ(BudgetText(std::chrono::milliseconds(c.Milliseconds)), c.Named);
    EXPECT_EQ(BudgetUsedUpText(std::chrono::milliseconds(c.Milliseconds)),
              "SPS Not read - the run's time budget of " + std::string(c.Named) +
                  " was used up (the controller answers too slowly)");
  }
  EXPECT_EQ(BudgetUsedUpText(kRunBudget), kBudgetUsedUpText);
}

}  // namespace
}  // namespace kelvarn
