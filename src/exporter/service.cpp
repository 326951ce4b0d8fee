#include "exporter/service.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "exporter/profile_access.h"
#include "output/exposition.h"
#include "run/startup.h"

namespace kelvarn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTextContentType = "text/plain; charset=utf-8";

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

// A plain-text answer. What it quotes of the request (a profile name, a parameter) reaches it
// with every byte outside printable ASCII written \xNN, so that no client's bytes are echoed raw.
THttpAnswer Text(int status, std::string_view line) {
  std::string body;
  for (const char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7F) {
      body += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      body += escaped;
    }
  }
  return {status, kTextContentType, body + "\n"};
}

// A probe that ran no scan of the sensor's, or whose scan gave no document: answered as a scan
// that reached no controller, so that the scrape itself succeeds and the reason is stored.
THttpAnswer NoScan(const std::string& profile, const std::string& why) {
  return {200, kExpositionContentType, FailedScanExposition(profile, why)};
}

std::string HtmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

TProbeOutcome OutcomeOf(TScanFault fault) {
  switch (fault) {
    case TScanFault::TimedOut:
      return TProbeOutcome::TimedOut;
    case TScanFault::Abandoned:
      return TProbeOutcome::Abandoned;
    default:
      return TProbeOutcome::ScanFailed;
  }
}

std::string Seconds(Clock::duration took) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(took).count());
  return text;
}

// The profile a probe names, as it came, for the log: the first profile parameter.
std::string TargetOf(const THttpCall& call) {
  for (const TQueryParam& param : call.Params) {
    if (param.Key == "profile") return param.Value;
  }
  return {};
}

}  // namespace

const char* OutcomeLabel(TProbeOutcome outcome) {
  return kOutcomeLabels[static_cast<std::size_t>(outcome)];
}

void TExporterMetrics::CountProbe(TProbeOutcome outcome, std::chrono::steady_clock::duration took) {
  const double seconds = std::chrono::duration<double>(took).count();
  TMutexLock lock(mutex_);
  ++probes_[static_cast<std::size_t>(outcome)];
  ++duration_count_;
  duration_sum_ += seconds;
  for (std::size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++bucket_counts_[i];
  }
}

std::string TExporterMetrics::Exposition(int scans_in_flight, int probes_waiting,
                                         int scan_slots) const {
  TMutexLock lock(mutex_);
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

TExporterService::TExporterService(TServiceSettings settings, TScanRunner& runner)
    : settings_(std::move(settings)),
      log_(settings_.Log),
      runner_(runner),
      gate_(settings_.MaxScans) {}

THttpAnswer TExporterService::Answer(const THttpCall& call) {
  const bool known = call.Path == "/probe" || call.Path == "/metrics" || call.Path == "/";
  if (!known) return Text(404, "not found: the exporter serves /probe, /metrics and /");
  if (call.Method != "GET" && call.Method != "HEAD") {
    return Text(405, "method not allowed: use GET");
  }
  if (call.Path == "/probe") return Probe(call);
  // The other pages take no parameters; a query they cannot use is still no error of the caller's
  // worth refusing, but a bad encoding is.
  if (!call.EscapesOk) return Text(400, "the query holds a bad percent-encoding");
  return call.Path == "/metrics" ? Metrics() : Index();
}

THttpAnswer TExporterService::Probe(const THttpCall& call) {
  const Clock::time_point start = Clock::now();
  const TResult<TProbeQuery> query = CheckProbeQuery(call.Params, call.EscapesOk);
  TProbeEnd end = query
                      ? ProbeChecked(*query, call)
                      : TProbeEnd{Text(400, query.Text()), TProbeOutcome::BadRequest, query.Text()};
  const Clock::duration took = Clock::now() - start;
  metrics_.CountProbe(end.Outcome, took);
  if (end.Outcome != TProbeOutcome::Scanned) {
    log_.Warn("probe failed", {{"target", TargetOf(call)},
                               {"outcome", OutcomeLabel(end.Outcome)},
                               {"duration_seconds", Seconds(took)},
                               {"reason", end.Reason}});
  }
  return std::move(end.Answer);
}

TExporterService::TProbeEnd TExporterService::ProbeChecked(const TProbeQuery& query,
                                                           const THttpCall& call) {
  const Clock::time_point start = Clock::now();
  TResult<std::string, TProfileFault> file = ReadProfileFile(settings_.SensorDir, query.Profile);
  if (file) return Scan(query, call, std::move(*file), start);
  const std::string& why = file.Text();
  const auto refused = [&](int status, TProbeOutcome outcome) {
    return TProbeEnd{Text(status, why), outcome, why};
  };
  const auto unread = [&] {
    return TProbeEnd{NoScan(query.Profile, why), TProbeOutcome::Unreadable, why};
  };
  switch (file.Kind()) {
    case TProfileFault::Missing:
      return refused(404, TProbeOutcome::NotFound);
    case TProfileFault::Refused:
      return refused(400, TProbeOutcome::BadRequest);
    case TProfileFault::TooLarge:
    case TProfileFault::DirUnreadable:
    case TProfileFault::Unreadable:
      return unread();
  }
  return unread();
}

TExporterService::TProbeEnd TExporterService::Scan(const TProbeQuery& query, const THttpCall& call,
                                                   std::string profile_bytes,
                                                   Clock::time_point start) {
  const auto failed = [&](TProbeOutcome outcome, const std::string& why) {
    return TProbeEnd{NoScan(query.Profile, why), outcome, why};
  };
  const TProbeTimes times = ProbeTimes(call.ScrapeTimeout);
  if (times.Budget <= std::chrono::milliseconds::zero()) {
    return failed(TProbeOutcome::TimedOut,
                  "the scrape timeout of " + *call.ScrapeTimeout +
                      " s leaves no time for a scan: the answer goes out " +
                      std::to_string(kAnswerMargin.count()) + " ms before it");
  }
  const std::optional<Clock::time_point> answer_by =
      times.AnswerBy ? std::optional(start + *times.AnswerBy) : std::nullopt;
  // The controller for the gate comes from the same bytes the scan reads. A profile that names
  // none is keyed by its path, so that its scans still run one at a time.
  const std::string address = ProfileAddress(profile_bytes);
  const std::string controller =
      address.empty() ? settings_.SensorDir + "/" + query.Profile : ControllerKey(address);
  const TScanPass pass = gate_.Enter(controller, start + times.Budget, call.ClientGone);
  if (!pass) {
    if (call.ClientGone && call.ClientGone()) {
      return failed(TProbeOutcome::Abandoned,
                    "the client closed its connection while the probe waited for " + controller);
    }
    return failed(TProbeOutcome::Busy,
                  "the probe waited its whole budget of " + std::to_string(times.Budget.count()) +
                      " ms for another scan of " + controller + " or a free scan slot");
  }
  // Time spent waiting counts against the budget; a scan always gets enough to start, but never
  // more than there is until its answer is due.
  const Clock::time_point now = Clock::now();
  using std::chrono::milliseconds;
  milliseconds budget =
      std::max(std::chrono::duration_cast<milliseconds>(start + times.Budget - now), kMinBudget);
  if (answer_by) {
    budget = std::clamp(std::chrono::duration_cast<milliseconds>(*answer_by - now),
                        milliseconds::zero(), budget);
  }
  TScanRequest request;
  request.SensorDir = settings_.SensorDir;
  request.Profile = query.Profile;
  request.Keywords = query.Keywords;
  request.ProfileBytes = std::move(profile_bytes);
  request.Budget = budget;
  request.AnswerBy = answer_by;
  request.ClientGone = call.ClientGone;
  TScanResult result = runner_.Run(request);
  if (!result) return failed(OutcomeOf(result.Kind()), result.Text());
  return {{200, kExpositionContentType, std::move(*result)}, TProbeOutcome::Scanned, {}};
}

THttpAnswer TExporterService::Metrics() const {
  return {200, kExpositionContentType,
          metrics_.Exposition(gate_.Running(), gate_.Waiting(), settings_.MaxScans)};
}

THttpAnswer TExporterService::Index() const {
  const std::string dir = HtmlEscaped(settings_.SensorDir);
  std::string page;
  page += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
          std::string(kProgramName) + " exporter</title></head>\n<body>\n";
  page += "<h1>" + std::string(kProgramName) + " " + kVersion + " exporter</h1>\n";
  page += "<p>Sensor directory: <code>" + dir + "</code></p>\n<ul>\n";
  page +=
      "<li><a href=\"/probe?profile=Plant1.Prf&amp;keywords=Scan%3DAll\">"
      "/probe?profile=NAME&amp;keywords=Scan=All</a>: one scan of the profile NAME of the "
      "sensor directory</li>\n";
  page += "<li><a href=\"/metrics\">/metrics</a>: the exporter's own metrics</li>\n";
  page += "</ul>\n</body></html>\n";
  return {200, "text/html; charset=utf-8", page};
}

}  // namespace kelvarn
