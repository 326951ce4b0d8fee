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
  ScanFailed,  // the scan crashed, exited non-zero, printed too much or could not start
  TimedOut,    // the scan outlived its budget and grace and was ended
  Busy,        // the probe's budget ran out waiting for its controller or a scan slot
  Unreadable,  // the sensor directory or the profile could not be read
  NotFound,    // no such profile in the sensor directory
  BadRequest,  // the query was refused
};
inline constexpr std::size_t kProbeOutcomes = 7;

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
