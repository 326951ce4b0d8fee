#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// How long one probe may take: the sensor's own budget, or less when the scraper waits less.
namespace kelvarn {

// The sensor's run budget: no controller exchange starts once it has passed.
inline constexpr std::chrono::milliseconds kSensorBudget{40000};
// Taken off the scrape timeout the scraper sends: an exchange under way when the budget runs out
// may still take the library's reply timeout of 3 s, and the answer needs a moment to travel.
// The same time is the grace a scan gets past its budget before it is ended.
inline constexpr std::chrono::milliseconds kBudgetMargin{3500};
// The least budget a probe gets, however short the scrape timeout: enough to start a scan.
inline constexpr std::chrono::milliseconds kMinBudget{250};

// The budget of a probe whose scraper sent `scrape_timeout` (the value of the header
// X-Prometheus-Scrape-Timeout-Seconds, decimal seconds such as "10" or "9.5"): the smaller of
// kSensorBudget and the timeout less kBudgetMargin, never below kMinBudget. Without the header,
// or with one that is no positive number, kSensorBudget.
std::chrono::milliseconds ProbeBudget(std::optional<std::string_view> scrape_timeout);

}  // namespace kelvarn
