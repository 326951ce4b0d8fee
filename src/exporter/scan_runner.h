#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// One scan of a probe, run as a process of its own, so that a scan that hangs or crashes takes
// only itself down; and how long it may take: the sensor's own budget, or less when the scraper
// waits less, and when its answer must go out.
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

// What a probe asks of one scan.
struct TScanRequest {
  std::string SensorDir;              // the sensor directory, handed on in KELVARN_SENSOR_DIR
  std::string Profile;                // argument 1: the profile's file name
  std::vector<std::string> Keywords;  // arguments 2 to 5
  // The profile's bytes as the exporter read them from the file it opened and checked: the scan
  // reads these on its standard input (KELVARN_PROFILE_STDIN=1), never the file again.
  std::string ProfileBytes;
  std::chrono::milliseconds Budget{kSensorBudget};
  // When the answer must go out: a scan still running then is ended, whatever its budget says.
  std::optional<std::chrono::steady_clock::time_point> AnswerBy;
  // Asked while the scan runs, about every 100 ms: true once nobody waits for the answer, and the
  // scan is ended. Empty: somebody always waits.
  std::function<bool()> ClientGone;
};

// Why a scan gave no document. A scan that gives one ended with exit code 0 and printed it.
enum class TScanFault {
  Failed,          // another exit code, a signal, no document, or its output could not be read
  TimedOut,        // still running at its budget plus the grace, or at the answer; ended
  OutputTooLarge,  // printed more than the limit; ended
  NotStarted,      // the program could not be started
  Abandoned,       // its client went away; ended
};

// A scan's document, or why there is none in a sentence for the error label.
using TScanResult = TResult<std::string, TScanFault>;

// Runs scans; the server holds one and calls it from many threads at once.
class TScanRunner {
 public:
  virtual ~TScanRunner() = default;
  virtual TScanResult Run(const TScanRequest& request) = 0;
};

struct TScanLimits {
  // How long past its budget a scan may run before it is ended (unless its answer is due
  // earlier): time for the exchange under way when the budget ran out and for writing the
  // document.
  std::chrono::milliseconds Grace{kScanGrace};
  // The most a scan may print; a document of the sensor's largest profile is far below.
  std::size_t MaxOutputBytes = 8u << 20;
  // How the scan's output is waited for: poll(2). A test puts a failing one in its place, since
  // no pipe can be made to fail a poll on demand.
  int (*Poll)(pollfd* fds, nfds_t count, int timeout_ms) = ::poll;
};

// Runs each scan as a child process of `program` (the server's own executable in production; any
// program that behaves like the sensor in the tests): argv = program, the profile, the keywords;
// descriptors 0 to 2 only; the server's environment with KELVARN_SENSOR_DIR,
// KELVARN_DIALECT=Prometheus, KELVARN_RUN_BUDGET_MS and KELVARN_PROFILE_STDIN=1 set for the scan;
// standard input the profile's bytes, standard output read into the result, standard error the
// server's. The child leads a process group of its own, which is killed as a whole when the scan
// outlives budget plus grace or its answer's time, prints too much, or its client goes; and the
// child is killed by the kernel when the server ends, even by SIGKILL.
class TProcessScanRunner : public TScanRunner {
 public:
  explicit TProcessScanRunner(std::string program, TScanLimits limits = {});
  TScanResult Run(const TScanRequest& request) override;

 private:
  std::string program_;
  TScanLimits limits_;
  std::vector<std::string> environment_;  // the server's, less the variables set per scan
};

}  // namespace kelvarn
