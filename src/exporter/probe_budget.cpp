#include "exporter/probe_budget.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvarn {

TProbeTimes ProbeTimes(std::optional<std::string_view> scrape_timeout) {
  if (!scrape_timeout) return {};
  double seconds = 0;
  const char* end = scrape_timeout->data() + scrape_timeout->size();
  const auto parsed = std::from_chars(scrape_timeout->data(), end, seconds);
  if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(seconds) || seconds <= 0) {
    return {};
  }
  using std::chrono::milliseconds;
  // Whole milliseconds; a timeout longer than any probe takes is capped before the cast.
  const milliseconds longest = kSensorBudget + kScanGrace;
  const double capped =
      std::min(seconds * 1000.0, static_cast<double>((longest + kAnswerMargin).count()));
  const milliseconds answer_by = milliseconds{static_cast<long long>(capped)} - kAnswerMargin;
  if (answer_by <= milliseconds::zero()) return {milliseconds::zero(), milliseconds::zero()};
  const milliseconds budget = std::clamp(answer_by - kDocumentMargin, kMinBudget, kSensorBudget);
  return {std::min(budget, answer_by), answer_by};
}

}  // namespace kelvarn
