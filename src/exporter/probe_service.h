#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exporter/exporter_metrics.h"
#include "exporter/log_line.h"
#include "exporter/probe_query.h"
#include "exporter/scan_gate.h"
#include "exporter/scan_runner.h"

// What the exporter answers, apart from HTTP: the server hands each request's decoded parts here.
namespace kelvarn {

// An answer: the HTTP status, its content type and body.
struct THttpAnswer {
  int Status = 200;
  std::string ContentType;
  std::string Body;
};

// A request as the HTTP layer decoded it.
struct THttpCall {
  std::string Method;
  std::string Path;
  std::vector<TQueryParam> Params;
  bool EscapesOk = true;                     // false: the target held a bad percent-encoding
  std::optional<std::string> ScrapeTimeout;  // X-Prometheus-Scrape-Timeout-Seconds
  // True once the client has closed its connection or the connection failed: nobody waits for
  // the answer any more. Cheap (asks the socket without waiting); empty in calls made by tests
  // without a connection, which are never gone.
  std::function<bool()> ClientGone;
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
