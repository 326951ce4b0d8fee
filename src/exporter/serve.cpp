#include "exporter/serve.h"

#include <signal.h>

#include <charconv>
#include <cstdio>

#include "exporter/http/server.h"
#include "exporter/http/web_config.h"
#include "exporter/log_line.h"
#include "exporter/profile_access.h"
#include "exporter/scan_runner.h"
#include "exporter/service.h"
#include "run/startup.h"

namespace kelvarn {
namespace {

constexpr int kMaxScans = 8;
// Longer than any probe can take (its budget and the grace of its scan), so that draining waits
// for every scan in flight.
constexpr std::chrono::milliseconds kDrainLimit =
    kSensorBudget + kScanGrace + std::chrono::seconds(5);

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "Kelvarn: %s\nusage: kelvarn --serve [ADDRESS:]PORT [--web.config.file=FILE]   "
               "(default %s:%u)\n",
               why.c_str(), kDefaultListenHost, kDefaultListenPort);
  return 2;
}

// The exporter does not start, for the reason `why`.
int Refused(const std::string& why) {
  std::fprintf(stderr, "Kelvarn: %s\n", why.c_str());
  return 2;
}

// The stop signals are blocked in every thread (the server's threads inherit the mask) and taken
// by sigwait in the main thread alone. SIGHUP (the terminal or the session went away) stops the
// exporter as SIGTERM does, answering the probes in flight: by default it would end the process
// at once. (The scans would not outlive it either way: each dies with the exporter.)
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

std::string SignalName(int number) {
  switch (number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return std::to_string(number);
  }
}

}  // namespace

TResult<TListenAddress> ParseListenArgument(std::string_view text) {
  const TFailure<> malformed = Failure("the listen address is not [ADDRESS:]PORT");
  TListenAddress address;
  address.Host = kDefaultListenHost;
  const std::size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return malformed;  // an IPv6 address must stand in brackets
    }
    if (host.empty()) return malformed;
    address.Host = std::string(host);
  }
  unsigned value = 0;
  const auto parsed = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() ||
      value > 65535) {
    return malformed;
  }
  address.Port = static_cast<std::uint16_t>(value);
  return address;
}

TResult<TServeArguments> ParseServeArguments(const std::vector<std::string_view>& arguments) {
  constexpr std::string_view kWebConfig = "--web.config.file";
  TServeArguments parsed;
  bool have_address = false;
  bool have_web_config = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kWebConfig || argument.rfind(std::string(kWebConfig) + "=", 0) == 0) {
      std::string_view file;
      if (argument == kWebConfig) {
        if (i + 1 < arguments.size()) file = arguments[++i];
      } else {
        file = argument.substr(kWebConfig.size() + 1);
      }
      if (have_web_config) return Failure("--web.config.file is given twice");
      if (file.empty()) return Failure("--web.config.file needs a file name");
      parsed.WebConfigFile = std::string(file);
      have_web_config = true;
    } else if (argument.rfind("-", 0) == 0 && argument.size() > 1) {
      return Failure("unknown option " + std::string(argument));
    } else {
      const TResult<TListenAddress> address = ParseListenArgument(argument);
      if (!address) return address.Failed();
      if (have_address) return Failure("--serve takes one listen address");
      parsed.Address = *address;
      have_address = true;
    }
  }
  return parsed;
}

int Serve(int argc, char** argv, TPlatform& os, const std::string& sensor_program) {
  const TResult<TServeArguments> arguments =
      ParseServeArguments(std::vector<std::string_view>(argv + 2, argv + argc));
  if (!arguments) return Usage(arguments.Text());
  const TListenAddress* address = &arguments->Address;
  // The web configuration is read whole before anything starts: a fault in it stops the start.
  TWebConfig web;
  if (!arguments->WebConfigFile.empty()) {
    TResult<TWebConfig> read = ReadWebConfig(arguments->WebConfigFile);
    if (!read) return Refused(read.Text());
    web = std::move(*read);
  }
  const TResult<std::string> sensor_dir = ServedSensorDir(os);
  if (!sensor_dir) return Refused(sensor_dir.Text());

  const sigset_t stop = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  // A client that goes away mid-answer must not end the server.
  signal(SIGPIPE, SIG_IGN);

  TProcessScanRunner runner(sensor_program);
  const TLogger log;
  TExporterService service({*sensor_dir, kMaxScans}, runner);
  TResult<std::unique_ptr<THttpServer>> started = THttpServer::Start(
      *address, [&service](const THttpCall& call) { return service.Answer(call); }, THttpLimits{},
      web);
  if (!started) return Refused(started.Text());
  const std::unique_ptr<THttpServer> server = std::move(*started);
  const std::string host =
      address->Host.find(':') == std::string::npos ? address->Host : "[" + address->Host + "]";
  const std::string url = std::string(web.Tls ? "https" : "http") + "://" + host + ":" +
                          std::to_string(server->Port()) + "/";
  std::printf("Kelvarn exporter: serving %s from the sensor directory %s\n", url.c_str(),
              sensor_dir->c_str());
  std::fflush(stdout);
  log.Info("exporter started", {{"address", url},
                                {"sensor_dir", *sensor_dir},
                                {"version", kVersion},
                                {"scan_slots", std::to_string(kMaxScans)}});

  int signal_number = 0;
  sigwait(&stop, &signal_number);
  log.Info("stopping; answering the probes in flight", {{"signal", SignalName(signal_number)}});
  if (!server->Drain(kDrainLimit)) {
    log.Warn("probes still open at the drain limit; stopped anyway",
             {{"limit_seconds", std::to_string(kDrainLimit.count() / 1000) + "." +
                                    std::to_string(kDrainLimit.count() % 1000 / 100)}});
  }
  return 0;
}

}  // namespace kelvarn
