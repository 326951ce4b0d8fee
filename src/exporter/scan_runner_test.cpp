#include "exporter/scan_runner.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

TEST(ProbeTimesTest, TheAnswerHalfASecondBeforeTheScrapeTimeoutAndTheBudgetASecondBefore) {
  constexpr long long kNone = -1;
  struct TCase {
    std::optional<std::string_view> header;
    long long budget_ms;
    long long answer_by_ms;
  } cases[] = {
      // No scraper's timeout, or one that is no positive number: the sensor's own budget.
      {std::nullopt, 40000, kNone},
      {"0", 40000, kNone},
      {"-5", 40000, kNone},
      {"ten", 40000, kNone},
      {"10s", 40000, kNone},
      {"", 40000, kNone},
      {"nan", 40000, kNone},
      {"inf", 40000, kNone},
      // Prometheus' default, and fractions.
      {"10", 8500, 9500},
      {"9.75", 8250, 9250},
      {"3", 1500, 2500},
      // Longer than a probe takes: the budget and grace of a probe without the header.
      {"43.5", 40000, 43000},
      {"44", 40000, 43500},
      {"120", 40000, 43500},
      {"1e9", 40000, 43500},
      // Short: the least budget while it fits before the answer, then the time there is.
      {"1.5", 250, 1000},
      {"1", 250, 500},
      {"0.6", 100, 100},
      {"0.5", 0, 0},
      {"0.001", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.header.value_or("(none)")));
    const TProbeTimes times = ProbeTimes(c.header);
    EXPECT_EQ(times.Budget.count(), c.budget_ms);
    EXPECT_EQ(times.AnswerBy ? times.AnswerBy->count() : kNone, c.answer_by_ms);
  }
}

}  // namespace
}  // namespace kelvarn
