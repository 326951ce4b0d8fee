#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

// The exporter's own metrics, answered on /metrics: probes by outcome, probe durations, scans in
// flight.
namespace kelvarn {

// How a probe ended, one counter each.
enum class TProbeOutcome {
  Scanned,     // the scan's own document was answered
  ScanFailed,  // the scan crashed, exited non-zero, printed too much, could not start, or its
               // output could not be read
  TimedOut,    // the scan outlived its budget and grace, or its answer was due; it was ended
  Busy,        // the probe's budget ran out waiting for its controller or a scan slot
  Unreadable,  // the sensor directory or the profile could not be read, or it is too large
  NotFound,    // no such profile in the sensor directory
  BadRequest,  // the query was refused
  Abandoned,   // the client closed its connection before the answer; its wait or scan was ended
};
inline constexpr std::size_t kProbeOutcomes = 8;

// The outcome's label value ("scanned", "timed_out", ...), as /metrics and the log name it.
const char* OutcomeLabel(TProbeOutcome outcome);

class TExporterMetrics {
 public:
  void CountProbe(TProbeOutcome outcome, std::chrono::steady_clock::duration took);

  // The exposition of the counters, the duration histogram, and the gauges given by the caller
  // (the scan gate's figures at the moment of the request).
  std::string Exposition(int scans_in_flight, int probes_waiting, int scan_slots) const;

 private:
  static constexpr std::array<double, 12> kBuckets = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5,
                                                      1,    2.5,   5,    10,  20,   40};
  mutable std::mutex mutex_;
  std::array<std::uint64_t, kProbeOutcomes> probes_{};
  std::array<std::uint64_t, kBuckets.size()> bucket_counts_{};
  std::uint64_t duration_count_ = 0;
  double duration_sum_ = 0;
};

}  // namespace kelvarn
