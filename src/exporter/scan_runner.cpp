#include "exporter/scan_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace kelvarn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kScanVariables[] = {
    "KELVARN_SENSOR_DIR=", "KELVARN_DIALECT=", "KELVARN_RUN_BUDGET_MS="};

std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool per_scan = false;
    for (const char* prefix : kScanVariables) {
      per_scan = per_scan || std::strncmp(*entry, prefix, std::strlen(prefix)) == 0;
    }
    if (!per_scan) kept.emplace_back(*entry);
  }
  return kept;
}

std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string ErrorText(int error) { return std::strerror(error); }

// A child started with its standard output on a pipe; killed and reaped on every road out.
class TChild {
 public:
  TChild() = default;
  ~TChild() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      Kill();
      Reap(nullptr);
    }
  }

  // Starts the program; an errno value on failure, 0 on success.
  int Start(const std::string& program, std::vector<std::string> argv,
            std::vector<std::string> env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    out_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Only standard input, output and error reach the scan: no socket of the server's, and no
    // descriptor whoever started the server left open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The server blocks its stop signals in every thread and ignores SIGPIPE; the scan starts
    // with neither, in a process group of its own.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args = NullTerminated(argv);
    std::vector<char*> envp = NullTerminated(env);
    const int error =
        posix_spawn(&pid_, program.c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (error != 0) pid_ = 0;
    return error;
  }

  // Reads standard output until it closes, the deadline passes or `limit` is exceeded. Returns
  // false at the deadline.
  bool ReadOutput(Clock::time_point deadline, std::size_t limit, std::string* output) {
    char buffer[16384];
    while (output->size() <= limit) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd ready = {out_, POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000)));
      if (polled < 0 && errno != EINTR) return false;
      if (polled <= 0) continue;
      const ssize_t got = read(out_, buffer, sizeof buffer);
      if (got == 0) return true;
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return true;
      }
      output->append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  // Waits for the exit until the deadline; false when the child still runs then.
  bool WaitExit(Clock::time_point deadline, int* status) {
    while (true) {
      const pid_t done = waitpid(pid_, status, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) {
        if (done < 0) *status = 255 << 8;  // no status to be had: judged as a failed exit
        pid_ = 0;
        return true;
      }
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Ends the child and whatever it started.
  void Kill() {
    if (pid_ > 0) kill(-pid_, SIGKILL);
  }

  void Reap(int* status) {
    int ignored = 0;
    while (pid_ > 0 && waitpid(pid_, status != nullptr ? status : &ignored, 0) < 0 &&
           errno == EINTR) {
    }
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
};

TScanResult Ended(TScanEnd end, std::string failure) { return {end, {}, std::move(failure)}; }

TScanResult Judged(int status, std::string output) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (output.empty()) return Ended(TScanEnd::Failed, "the scan printed no document");
    return {TScanEnd::Completed, std::move(output), {}};
  }
  if (WIFSIGNALED(status)) {
    return Ended(TScanEnd::Failed, "the scan was ended by signal " +
                                       std::to_string(WTERMSIG(status)) + " (" +
                                       strsignal(WTERMSIG(status)) + ")");
  }
  return Ended(TScanEnd::Failed,
               "the scan ended with exit code " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace

TProcessScanRunner::TProcessScanRunner(std::string program, TScanLimits limits)
    : program_(std::move(program)), limits_(limits), environment_(InheritedEnvironment()) {}

TScanResult TProcessScanRunner::Run(const TScanRequest& request) {
  const Clock::time_point deadline = Clock::now() + request.Budget + limits_.Grace;
  std::vector<std::string> argv = {program_, request.Profile};
  argv.insert(argv.end(), request.Keywords.begin(), request.Keywords.end());
  std::vector<std::string> env = environment_;
  env.push_back("KELVARN_SENSOR_DIR=" + request.SensorDir);
  env.push_back("KELVARN_DIALECT=Prometheus");
  env.push_back("KELVARN_RUN_BUDGET_MS=" + std::to_string(request.Budget.count()));

  TChild child;
  if (const int error = child.Start(program_, std::move(argv), std::move(env)); error != 0) {
    return Ended(TScanEnd::NotStarted, "the scan could not be started: " + ErrorText(error));
  }
  std::string output;
  const std::string timed_out = "the scan was still running after its budget of " +
                                std::to_string(request.Budget.count()) + " ms and " +
                                std::to_string(limits_.Grace.count()) + " ms of grace; ended";
  if (!child.ReadOutput(deadline, limits_.MaxOutputBytes, &output)) {
    return Ended(TScanEnd::TimedOut, timed_out);
  }
  if (output.size() > limits_.MaxOutputBytes) {
    return Ended(
        TScanEnd::OutputTooLarge,
        "the scan printed more than " + std::to_string(limits_.MaxOutputBytes) + " bytes; ended");
  }
  int status = 0;
  if (!child.WaitExit(deadline, &status)) return Ended(TScanEnd::TimedOut, timed_out);
  return Judged(status, std::move(output));
}

}  // namespace kelvarn
