#include "exporter/serve.h"

#include <signal.h>

#include <cstdio>

#include "exporter/http_server.h"
#include "exporter/listen_argument.h"
#include "exporter/probe_budget.h"
#include "exporter/probe_service.h"
#include "exporter/scan_runner.h"
#include "exporter/sensor_dir.h"

namespace kelvarn {
namespace {

constexpr int kMaxScans = 8;
// Longer than any probe can take (its budget and the grace of its scan), so that draining waits
// for every scan in flight.
constexpr std::chrono::milliseconds kDrainLimit =
    kSensorBudget + kBudgetMargin + std::chrono::seconds(5);

int Usage(const char* why) {
  std::fprintf(stderr, "Kelvarn: %s\nusage: kelvarn --serve [ADDRESS:]PORT   (default %s:%u)\n",
               why, kDefaultListenHost, kDefaultListenPort);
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
  if (argc > 3) return Usage("--serve takes one argument");
  std::optional<TListenAddress> address =
      argc == 3 ? ParseListenArgument(argv[2])
                : TListenAddress{kDefaultListenHost, kDefaultListenPort};
  if (!address) return Usage("the listen address is not [ADDRESS:]PORT");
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
  std::string error;
  auto server = THttpServer::Start(
      *address, [&service](const THttpCall& call) { return service.Answer(call); }, THttpLimits{},
      &error);
  if (!server) {
    std::fprintf(stderr, "Kelvarn: %s\n", error.c_str());
    return 2;
  }
  const std::string host =
      address->Host.find(':') == std::string::npos ? address->Host : "[" + address->Host + "]";
  std::printf("Kelvarn exporter: serving http://%s:%u/ from the sensor directory %s\n",
              host.c_str(), server->Port(), sensor_dir->c_str());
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
