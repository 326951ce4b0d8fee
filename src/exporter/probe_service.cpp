#include "exporter/probe_service.h"

#include "exporter/probe_budget.h"
#include "exporter/profile_file.h"
#include "output/exposition.h"
#include "run/startup.h"

namespace kelvarn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTextContentType = "text/plain; charset=utf-8";

THttpAnswer Text(int status, std::string line) {
  return {status, kTextContentType, std::move(line) + "\n"};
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

TProbeOutcome OutcomeOf(TScanEnd end) {
  switch (end) {
    case TScanEnd::Completed:
      return TProbeOutcome::Scanned;
    case TScanEnd::TimedOut:
      return TProbeOutcome::TimedOut;
    default:
      return TProbeOutcome::ScanFailed;
  }
}

}  // namespace

TExporterService::TExporterService(TServiceSettings settings, TPlatform& os, TScanRunner& runner)
    : settings_(std::move(settings)), os_(os), runner_(runner), gate_(settings_.MaxScans) {}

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
  const TQueryCheck check = CheckProbeQuery(call.Params, call.EscapesOk);
  TProbeOutcome outcome = TProbeOutcome::BadRequest;
  THttpAnswer answer =
      check.Error.empty() ? ProbeChecked(check.Query, call, &outcome) : Text(400, check.Error);
  metrics_.CountProbe(outcome, Clock::now() - start);
  return answer;
}

THttpAnswer TExporterService::ProbeChecked(const TProbeQuery& query, const THttpCall& call,
                                           TProbeOutcome* outcome) {
  const Clock::time_point start = Clock::now();
  const std::chrono::milliseconds budget = ProbeBudget(call.ScrapeTimeout);
  const TProfileFile file = InspectProfileFile(settings_.SensorDir, query.Profile);
  switch (file.Kind) {
    case TProfileFileKind::Found:
      break;
    case TProfileFileKind::Missing:
      *outcome = TProbeOutcome::NotFound;
      return Text(404, file.Problem);
    case TProfileFileKind::NotRegular:
      *outcome = TProbeOutcome::BadRequest;
      return Text(400, file.Problem);
    case TProfileFileKind::DirUnreadable:
    case TProfileFileKind::Unreadable:
      *outcome = TProbeOutcome::Unreadable;
      return NoScan(query.Profile, file.Problem);
  }
  // The profile is read here only for its controller; the scan reads it again.
  const std::optional<std::string> controller =
      ProfileController(os_, settings_.SensorDir, query.Profile);
  if (!controller) {
    *outcome = TProbeOutcome::Unreadable;
    return NoScan(query.Profile, "the profile " + query.Profile + " cannot be read");
  }

  const TScanPass pass = gate_.Enter(*controller, start + budget);
  if (!pass) {
    *outcome = TProbeOutcome::Busy;
    return NoScan(query.Profile, "the probe waited its whole budget of " +
                                     std::to_string(budget.count()) + " ms for another scan of " +
                                     *controller + " or a free scan slot");
  }
  // Time spent waiting counts against the budget; a scan always gets enough to start.
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(start + budget - Clock::now());
  TScanRequest request;
  request.SensorDir = settings_.SensorDir;
  request.Profile = query.Profile;
  request.Keywords = query.Keywords;
  request.Budget = std::max(left, kMinBudget);
  TScanResult result = runner_.Run(request);
  *outcome = OutcomeOf(result.End);
  if (result.End != TScanEnd::Completed) return NoScan(query.Profile, result.Failure);
  return {200, kExpositionContentType, std::move(result.Output)};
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
