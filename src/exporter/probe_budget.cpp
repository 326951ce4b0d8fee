#include "exporter/probe_budget.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvarn {

std::chrono::milliseconds ProbeBudget(std::optional<std::string_view> scrape_timeout) {
  if (!scrape_timeout) return kSensorBudget;
  double seconds = 0;
  const char* end = scrape_timeout->data() + scrape_timeout->size();
  const auto parsed = std::from_chars(scrape_timeout->data(), end, seconds);
  if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(seconds) || seconds <= 0) {
    return kSensorBudget;
  }
  // Whole milliseconds; a timeout longer than the sensor's budget is capped before the cast.
  const double capped = std::min(
      seconds * 1000.0, static_cast<double>(kSensorBudget.count()) + kBudgetMargin.count());
  const std::chrono::milliseconds budget{static_cast<long long>(capped) - kBudgetMargin.count()};
  return std::clamp(budget, kMinBudget, kSensorBudget);
}

}  // namespace kelvarn
