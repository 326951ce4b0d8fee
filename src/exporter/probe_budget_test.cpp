#include "exporter/probe_budget.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

TEST(ProbeBudgetTest, TheScrapeTimeoutLessTheMarginWithinTheSensorsBudget) {
  struct TCase {
    std::optional<std::string_view> header;
    long long budget_ms;
  } cases[] = {
      {std::nullopt, 40000}, {"10", 6500}, {"9.75", 6250}, {"43.5", 40000}, {"120", 40000},
      {"1e9", 40000},        {"3", 250},   {"0", 40000},   {"-5", 40000},   {"ten", 40000},
      {"10s", 40000},        {"", 40000},  {"nan", 40000}, {"inf", 40000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProbeBudget(c.header).count(), c.budget_ms) << c.header.value_or("(none)");
  }
}

}  // namespace
}  // namespace kelvarn
