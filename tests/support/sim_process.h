#pragma once

// The simulated controller (s7sim) run as a child process for the length of a test.
//
//   kelvarn::testing::TSimProcess sim("clock error\n");
//   ASSERT_TRUE(sim.Started()) << sim.Error();
//   Cli_ConnectTo(client, sim.Address().c_str(), 0, 2);
//
// The simulator listens on a free port of 127.0.0.1 (it is started with --port 0 and its first
// output line is read). The config text is written to a temporary file that lives as long as the
// object. The path of the s7sim binary is the constructor's argument, else the compile definition
// KELVARN_S7SIM_PATH, else the environment variable KELVARN_S7SIM.
//
// Linux only (posix_spawn, pipes, signals).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace kelvarn::testing {

class TSimProcess {
 public:
  // Starts s7sim with `config_text` (empty: the simulator's default config). Never throws; check
  // Started().
  explicit TSimProcess(const std::string& config_text = "", std::string s7sim_path = "") {
    if (s7sim_path.empty()) s7sim_path = DefaultPath();
    if (s7sim_path.empty()) {
      error_ = "no s7sim path: define KELVARN_S7SIM_PATH or set KELVARN_S7SIM";
      return;
    }
    if (!config_text.empty() && !WriteConfig(config_text)) return;
    if (!Spawn(s7sim_path)) return;
    ReadPort();
  }

  ~TSimProcess() {
    Stop();
    if (!config_path_.empty()) unlink(config_path_.c_str());
  }

  TSimProcess(const TSimProcess&) = delete;
  TSimProcess& operator=(const TSimProcess&) = delete;

  // True when the simulator runs and listens on Port().
  bool Started() const { return port_ != 0; }
  // Why the start failed; empty after a good start.
  const std::string& Error() const { return error_; }
  uint16_t Port() const { return port_; }
  // "127.0.0.1:PORT", the address text the client library takes.
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  pid_t Pid() const { return pid_; }

  // Sends SIGTERM and waits up to 5 s for the exit (then SIGKILL). Returns the exit status as
  // waitpid gives it, or -1 when there was no process. Further calls return -1.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    port_ = 0;
    if (stdout_fd_ >= 0) close(stdout_fd_);
    stdout_fd_ = -1;
    return status;
  }

 private:
  static std::string DefaultPath() {
#ifdef KELVARN_S7SIM_PATH
    return KELVARN_S7SIM_PATH;
#else
    const char* path = std::getenv("KELVARN_S7SIM");
    return path != nullptr ? path : "";
#endif
  }

  bool WriteConfig(const std::string& text) {
    char path[] = "/tmp/s7sim-config-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
      error_ = "cannot create a config file";
      return false;
    }
    config_path_ = path;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) error_ = "cannot write " + config_path_;
    return written;
  }

  // Starts the child with its standard output on a pipe; standard error stays the test's.
  bool Spawn(const std::string& path) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      error_ = "cannot create a pipe";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string args[] = {path, "--port", "0", "--config", config_path_};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(),
                    args[3].data(), args[4].data(), nullptr};
    if (config_path_.empty()) argv[3] = nullptr;
    int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_fd_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      error_ = "cannot start " + path;
      return false;
    }
    return true;
  }

  // The first line of the child's output is the port; waits up to 10 s for it.
  void ReadPort() {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd fd{stdout_fd_, POLLIN, 0};
      char buffer[64];
      ssize_t got = 0;
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0 ||
          (got = read(stdout_fd_, buffer, sizeof buffer)) <= 0) {
        error_ = "s7sim printed no port (bad config or start failure; see its standard error)";
        Stop();
        return;
      }
      line.append(buffer, static_cast<size_t>(got));
    }
    int port = std::atoi(line.c_str());
    if (port <= 0 || port > 65535) {
      error_ = "s7sim printed no port but: " + line;
      Stop();
      return;
    }
    port_ = static_cast<uint16_t>(port);
  }

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  uint16_t port_ = 0;
  std::string config_path_;
  std::string error_;
};

}  // namespace kelvarn::testing
