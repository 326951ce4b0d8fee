// s7sim: a simulated S7 controller on ISO-on-TCP for tests, benchmarks and demonstrations.
//
//   s7sim --port N [--config FILE] [--bind ADDR]
//
// Port 0 picks a free port. The port listened on is printed alone on the first line of standard
// output. Runs until SIGTERM or SIGINT, then closes every connection and exits 0.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "s7sim/config.h"
#include "s7sim/numbers.h"
#include "s7sim/server.h"

namespace {

s7sim::TSimServer* g_server = nullptr;

void OnStopSignal(int) {
  if (g_server != nullptr) g_server->RequestStop();
}

struct TArguments {
  int64_t Port = -1;
  std::string ConfigPath;
  std::string Bind = "127.0.0.1";
};

bool ParseArguments(int argc, char** argv, TArguments* args) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (name == "--port") {
      if (!s7sim::ParseNumber(value, 0, 65535, &args->Port)) return false;
    } else if (name == "--config") {
      args->ConfigPath = value;
    } else if (name == "--bind") {
      args->Bind = value;
    } else {
      return false;
    }
  }
  return args->Port >= 0;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "s7sim: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TArguments args;
  if (!ParseArguments(argc, argv, &args)) {
    return Fail("usage: s7sim --port N [--config FILE] [--bind ADDR]");
  }
  std::string error;
  s7sim::TSimConfig config = s7sim::DefaultConfig();
  if (!args.ConfigPath.empty() && !s7sim::LoadConfigFile(args.ConfigPath, &config, &error)) {
    return Fail(error);
  }
  s7sim::TSimServer server(std::move(config));
  if (!server.Listen(args.Bind, static_cast<uint16_t>(args.Port), &error)) return Fail(error);

  g_server = &server;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  std::printf("%u\n", static_cast<unsigned>(server.Port()));
  std::fflush(stdout);
  server.Run();
  g_server = nullptr;
  return 0;
}
