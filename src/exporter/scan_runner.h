#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "exporter/probe_budget.h"

// One scan of a probe, run as a process of its own, so that a scan that hangs or crashes takes
// only itself down.
namespace kelvarn {

// What a probe asks of one scan.
struct TScanRequest {
  std::string SensorDir;              // the sensor directory, handed on in KELVARN_SENSOR_DIR
  std::string Profile;                // argument 1: the profile's file name
  std::vector<std::string> Keywords;  // arguments 2 to 5
  std::chrono::milliseconds Budget{kSensorBudget};
};

// How a scan ended.
enum class TScanEnd {
  Completed,       // exit code 0 and a document on standard output
  Failed,          // another exit code, a signal, or no document
  TimedOut,        // still running at its budget plus the grace; ended
  OutputTooLarge,  // printed more than the limit; ended
  NotStarted,      // the program could not be started
};

struct TScanResult {
  TScanEnd End = TScanEnd::NotStarted;
  std::string Output;   // the document when Completed
  std::string Failure;  // otherwise why, in a sentence for the error label
};

// Runs scans; the server holds one and calls it from many threads at once.
class TScanRunner {
 public:
  virtual ~TScanRunner() = default;
  virtual TScanResult Run(const TScanRequest& request) = 0;
};

struct TScanLimits {
  // How long past its budget a scan may run before it is ended: time for the exchange under way
  // when the budget ran out and for writing the document.
  std::chrono::milliseconds Grace{kBudgetMargin};
  // The most a scan may print; a document of the sensor's largest profile is far below.
  std::size_t MaxOutputBytes = 8u << 20;
};

// Runs each scan as a child process of `program` (the server's own executable in production; any
// program that behaves like the sensor in the tests): argv = program, the profile, the keywords;
// descriptors 0 to 2 only;
// the server's environment with KELVARN_SENSOR_DIR, KELVARN_DIALECT=Prometheus and
// KELVARN_RUN_BUDGET_MS set for the scan; standard input from /dev/null, standard output read
// into the result, standard error the server's. The child leads a process group of its own,
// which is killed as a whole when the scan outlives budget plus grace or prints too much.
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
