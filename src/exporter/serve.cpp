#include "exporter/serve.h"

#include <signal.h>

#include <cstdio>

#include "exporter/http_server.h"
#include "exporter/listen_argument.h"
#include "exporter/probe_budget.h"
#include "exporter/probe_service.h"
#include "exporter/scan_runner.h"
#include "exporter/sensor_dir.h"
#include "exporter/web_config.h"

namespace kelvarn {
namespace {

constexpr int kMaxScans = 8;
// Longer than any probe can take (its budget and the grace of its scan), so that draining waits
// for every scan in flight.
constexpr std::chrono::milliseconds kDrainLimit =
    kSensorBudget + kBudgetMargin + std::chrono::seconds(5);

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "Kelvarn: %s\nusage: kelvarn --serve [ADDRESS:]PORT [--web.config.file=FILE]   "
               "(default %s:%u)\n",
               why.c_str(), kDefaultListenHost, kDefaultListenPort);
  return 2;
}

// The stop signals are blocked in every thread (the server's threads inherit the mask) and taken
// by sigwait in the main thread alone.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

int Serve(int argc, char** argv, TPlatform& os, const std::string& sensor_program) {
  std::string error;
  const std::optional<TServeArguments> arguments =
      ParseServeArguments(std::vector<std::string_view>(argv + 2, argv + argc), &error);
  if (!arguments) return Usage(error);
  const TListenAddress* address = &arguments->Address;
  // The web configuration is read whole before anything starts: a fault in it stops the start.
  TWebConfig web;
  if (!arguments->WebConfigFile.empty() && !ReadWebConfig(arguments->WebConfigFile, &web, &error)) {
    std::fprintf(stderr, "Kelvarn: %s\n", error.c_str());
    return 2;
  }
  const std::optional<std::string> sensor_dir = ServedSensorDir(os);
  if (!sensor_dir) {
    std::fprintf(stderr,
                 "Kelvarn: no sensor directory: set KELVARN_SENSOR_DIR, or start the exporter in "
                 "a directory that holds Kelvarn.Dialect\n");
    return 2;
  }

  const sigset_t stop = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // A client that goes away mid-answer must not end the server.
  signal(SIGPIPE, SIG_IGN);

  TProcessScanRunner runner(sensor_program);
  TExporterService service({*sensor_dir, kMaxScans}, os, runner);
  auto server = THttpServer::Start(
      *address, [&service](const THttpCall& call) { return service.Answer(call); }, THttpLimits{},
      web, &error);
  if (!server) {
    std::fprintf(stderr, "Kelvarn: %s\n", error.c_str());
    return 2;
  }
  const std::string host =
      address->Host.find(':') == std::string::npos ? address->Host : "[" + address->Host + "]";
  std::printf("Kelvarn exporter: serving %s://%s:%u/ from the sensor directory %s\n",
              web.Tls ? "https" : "http", host.c_str(), server->Port(), sensor_dir->c_str());
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop, &signal_number);
  std::fprintf(stderr, "Kelvarn exporter: stopping; answering the probes in flight\n");
  if (!server->Drain(kDrainLimit)) {
    std::fprintf(stderr, "Kelvarn exporter: probes still open after %lld s; stopped anyway\n",
                 static_cast<long long>(kDrainLimit.count() / 1000));
  }
  return 0;
}

}  // namespace kelvarn
