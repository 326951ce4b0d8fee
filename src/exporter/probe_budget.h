#pragma once

#include <chrono>
#include <optional>
#include <string_view>

// How long one probe may take: the sensor's own budget, or less when the scraper waits less, and
// when its answer must go out.
namespace kelvarn {

// The sensor's run budget: no controller exchange starts once it has passed.
inline constexpr std::chrono::milliseconds kSensorBudget{40000};
// Without a scrape timeout, how long past its budget a scan may run before it is ended: the
// library's reply timeout of 3 s for the exchange under way when the budget ran out, and time to
// write the document.
inline constexpr std::chrono::milliseconds kScanGrace{3500};
// With a scrape timeout, the answer goes out this long before it, so that it has travelled and
// been read before the scraper gives up.
inline constexpr std::chrono::milliseconds kAnswerMargin{500};
// With a scrape timeout, the scan's budget ends this long before the answer must go out. The
// sensor ends every wait of its own (connect, setup, clock, reads) by its budget, so what remains
// is writing the document and the process's exit, milliseconds even for the largest profile; a
// second leaves room for a loaded machine.
inline constexpr std::chrono::milliseconds kDocumentMargin{1000};
// The least budget a scan gets when its probe has the time for it: enough to start the program
// and read the profile.
inline constexpr std::chrono::milliseconds kMinBudget{250};

// The times of one probe, counted from the moment its request came.
struct TProbeTimes {
  // The scan's budget (KELVARN_RUN_BUDGET_MS); time spent waiting for the controller or a scan
  // slot counts against it. Zero when there is no time for a scan at all.
  std::chrono::milliseconds Budget = kSensorBudget;
  // With a scrape timeout: when the answer goes out, and the scan is ended if it still runs,
  // whatever it does. Without one, nothing: the scan is ended kScanGrace past its budget.
  std::optional<std::chrono::milliseconds> AnswerBy;
};

// The times of a probe whose scraper sent `scrape_timeout` (the value of the header
// X-Prometheus-Scrape-Timeout-Seconds, decimal seconds such as "10" or "9.5"): the answer by the
// timeout less kAnswerMargin (at most kSensorBudget plus kScanGrace), and the budget
// kDocumentMargin before that, within kMinBudget and kSensorBudget but never past the answer.
// A timeout of kAnswerMargin or less leaves no time (both zero). Without the header, or with one
// that is no positive number, the sensor's budget and no answer deadline.
TProbeTimes ProbeTimes(std::optional<std::string_view> scrape_timeout);

}  // namespace kelvarn
