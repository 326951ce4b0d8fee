#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "exporter/http/call.h"
#include "exporter/log_line.h"
#include "exporter/mutex.h"
#include "exporter/probe_query.h"
#include "exporter/scan_gate.h"
#include "exporter/scan_runner.h"

// What the exporter answers, apart from HTTP: the server hands each request's decoded parts here.
// The service answers /probe with a scan, and /metrics with its own metrics: probes by outcome,
// probe durations, scans in flight.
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

// Counted from many threads at once.
class TExporterMetrics {
 public:
  void CountProbe(TProbeOutcome outcome, std::chrono::steady_clock::duration took) EXCLUDES(mutex_);

  // The exposition of the counters, the duration histogram, and the gauges given by the caller
  // (the scan gate's figures at the moment of the request).
  std::string Exposition(int scans_in_flight, int probes_waiting, int scan_slots) const
      EXCLUDES(mutex_);

 private:
  static constexpr std::array<double, 12> kBuckets = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5,
                                                      1,    2.5,   5,    10,  20,   40};
  mutable TMutex mutex_;
  std::array<std::uint64_t, kProbeOutcomes> probes_ GUARDED_BY(mutex_){};
  std::array<std::uint64_t, kBuckets.size()> bucket_counts_ GUARDED_BY(mutex_){};
  std::uint64_t duration_count_ GUARDED_BY(mutex_) = 0;
  double duration_sum_ GUARDED_BY(mutex_) = 0;
};

struct TServiceSettings {
  std::string SensorDir;  // where every profile is, and nothing outside it is read
  int MaxScans = 8;       // scans at once, over all controllers
  // Where a probe that did not end in its scan's own document is logged, one line each.
  TLogSink Log = WriteLogToStderr;
};

class TExporterService {
 public:
  // `runner` runs the scans; it must outlive the service and take calls from many threads at
  // once.
  TExporterService(TServiceSettings settings, TScanRunner& runner);

  // Answers any request: GET or HEAD of /probe, /metrics or /; 405 for another method on them,
  // 404 for another path. A plain-text answer never holds a byte outside printable ASCII: the
  // request's bytes it quotes are written \xNN.
  THttpAnswer Answer(const THttpCall& call);

  const TServiceSettings& Settings() const { return settings_; }

 private:
  // How a probe ended: its answer, its outcome, and why when that is not its scan's document.
  struct TProbeEnd {
    THttpAnswer Answer;
    TProbeOutcome Outcome = TProbeOutcome::Scanned;
    std::string Reason;
  };

  THttpAnswer Probe(const THttpCall& call);
  TProbeEnd ProbeChecked(const TProbeQuery& query, const THttpCall& call);
  TProbeEnd Scan(const TProbeQuery& query, const THttpCall& call, std::string profile_bytes,
                 std::chrono::steady_clock::time_point start);
  THttpAnswer Metrics() const;
  THttpAnswer Index() const;

  TServiceSettings settings_;
  TLogger log_;
  TScanRunner& runner_;
  TScanGate gate_;
  TExporterMetrics metrics_;
};

}  // namespace kelvarn
