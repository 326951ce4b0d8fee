#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exporter/exporter_metrics.h"
#include "exporter/probe_query.h"
#include "exporter/scan_gate.h"
#include "exporter/scan_runner.h"
#include "platform/platform.h"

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
};

class TExporterService {
 public:
  // `os` reads the profiles (the sensor's own reader); `runner` runs the scans. Both must outlive
  // the service and take calls from many threads at once.
  TExporterService(TServiceSettings settings, TPlatform& os, TScanRunner& runner);

  // Answers any request: GET or HEAD of /probe, /metrics or /; 405 for another method on them,
  // 404 for another path.
  THttpAnswer Answer(const THttpCall& call);

  const TServiceSettings& Settings() const { return settings_; }

 private:
  THttpAnswer Probe(const THttpCall& call);
  THttpAnswer ProbeChecked(const TProbeQuery& query, const THttpCall& call, TProbeOutcome* outcome);
  THttpAnswer Metrics() const;
  THttpAnswer Index() const;

  TServiceSettings settings_;
  TPlatform& os_;
  TScanRunner& runner_;
  TScanGate gate_;
  TExporterMetrics metrics_;
};

}  // namespace kelvarn
