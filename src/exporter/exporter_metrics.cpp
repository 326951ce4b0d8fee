#include "exporter/exporter_metrics.h"

#include <charconv>

namespace kelvarn {
namespace {

constexpr std::array<const char*, kProbeOutcomes> kOutcomeLabels = {
    "scanned",    "scan_failed", "timed_out",   "busy",
    "unreadable", "not_found",   "bad_request", "abandoned"};

// Seconds and bucket bounds in the shortest form that reads back as the same number ("0.025",
// "40"), as the format's own clients write them.
std::string Number(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

void Describe(std::string* text, const char* name, const char* type, const char* help) {
  *text += std::string("# HELP ") + name + " " + help + "\n";
  *text += std::string("# TYPE ") + name + " " + type + "\n";
}

}  // namespace

const char* OutcomeLabel(TProbeOutcome outcome) {
  return kOutcomeLabels[static_cast<std::size_t>(outcome)];
}

void TExporterMetrics::CountProbe(TProbeOutcome outcome, std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  std::lock_guard lock(mutex_);
  ++probes_[static_cast<std::size_t>(outcome)];
  ++duration_count_;
  duration_sum_ += seconds;
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++bucket_counts_[i];
  }
}

std::string TExporterMetrics::Exposition(int scans_in_flight, int probes_waiting,
                                         int scan_slots) const {
  std::lock_guard lock(mutex_);
  std::string text;
  Describe(&text, "kelvarn_exporter_probes_total", "counter",
           "Probes answered, by how they ended.");
  for (std::size_t i = 0; i < kProbeOutcomes; ++i) {
    text += std::string("kelvarn_exporter_probes_total{outcome=\"") + kOutcomeLabels[i] + "\"} " +
            std::to_string(probes_[i]) + "\n";
  }
  Describe(&text, "kelvarn_exporter_probe_duration_seconds", "histogram",
           "Time from a probe's request to its answer.");
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    text += "kelvarn_exporter_probe_duration_seconds_bucket{le=\"" + Number(kBuckets[i]) + "\"} " +
            std::to_string(bucket_counts_[i]) + "\n";
  }
  text += "kelvarn_exporter_probe_duration_seconds_bucket{le=\"+Inf\"} " +
          std::to_string(duration_count_) + "\n";
  text += "kelvarn_exporter_probe_duration_seconds_sum " + Number(duration_sum_) + "\n";
  text += "kelvarn_exporter_probe_duration_seconds_count " + std::to_string(duration_count_) + "\n";
  Describe(&text, "kelvarn_exporter_scans_in_flight", "gauge", "Scans running now.");
  text += "kelvarn_exporter_scans_in_flight " + std::to_string(scans_in_flight) + "\n";
  Describe(&text, "kelvarn_exporter_probes_waiting", "gauge",
           "Probes waiting for their controller or a scan slot.");
  text += "kelvarn_exporter_probes_waiting " + std::to_string(probes_waiting) + "\n";
  Describe(&text, "kelvarn_exporter_scan_slots", "gauge",
           "The most scans the exporter runs at once.");
  text += "kelvarn_exporter_scan_slots " + std::to_string(scan_slots) + "\n";
  return text;
}

}  // namespace kelvarn
