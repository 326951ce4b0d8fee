#include "exporter/scan_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace kelvarn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kScanVariables[] = {
    "KELVARN_SENSOR_DIR=", "KELVARN_DIALECT=", "KELVARN_RUN_BUDGET_MS=", "KELVARN_PROFILE_STDIN="};

// How often a running scan's probe asks whether its client is still there.
constexpr std::chrono::milliseconds kClientCheck{100};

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

// A descriptor closed when it goes out of scope.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Close(); }
  int Get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  void Close() { Reset(-1); }
  // Hands the descriptor on; it is no longer closed here.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// A file in memory holding `bytes`, to be read from its start: the scan's standard input. A file
// rather than a pipe, so that the scan reads it at its own pace (or not at all, after a setup
// error) and the server never blocks writing it. -1 with errno set on failure.
int InputFile(std::string_view bytes) {
  TFd file(memfd_create("kelvarn-profile", MFD_CLOEXEC));
  if (file.Get() < 0) return -1;
  while (!bytes.empty()) {
    const ssize_t written = write(file.Get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return -1;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (lseek(file.Get(), 0, SEEK_SET) != 0) return -1;
  return file.Release();
}

// What the child of vfork() does until exec, all of it prepared before the vfork.
struct TExecPlan {
  const char* Program;
  char* const* Argv;
  char* const* Envp;
  int Input;   // becomes descriptor 0
  int Output;  // becomes descriptor 1
  int Report;  // close-on-exec: an exec that fails writes its errno here, one that works closes it
  pid_t Parent;
};

// In the child of vfork(): it borrows the server's memory and this thread's stack until exec, and
// the thread waits until then. So it writes no memory but its own locals and calls only
// async-signal-safe functions (the other threads' locks, the allocator's among them, may be held).
// The server installs no signal handler that could run here: its stop signals are blocked and
// SIGPIPE is ignored.
[[noreturn]] void ExecScan(const TExecPlan& plan) {
  int report = plan.Report;
  const auto fail = [&report] {
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = write(report, &error, sizeof error);
    _exit(127);
  };
  // A group of its own: the scan and whatever it starts are ended together.
  if (setpgid(0, 0) != 0) fail();
  // The kernel kills the scan when the thread that forked it ends (the parent *thread*, not the
  // process). That thread is the probe's, which waits for the scan until it has reaped it; so the
  // signal comes only when the server itself goes, even by SIGKILL, and no scan outlives it.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  // The server may have ended before that took hold: then nothing would ever end the scan.
  if (getppid() != plan.Parent) _exit(127);
  // Only standard input, output and error reach the scan: no socket of the server's, and no
  // descriptor whoever started the server left open. The report pipe waits on 3 for the exec.
  if (dup2(plan.Input, STDIN_FILENO) < 0 || dup2(plan.Output, STDOUT_FILENO) < 0 ||
      dup2(plan.Report, 3) < 0 || fcntl(3, F_SETFD, FD_CLOEXEC) != 0) {
    fail();
  }
  report = 3;
  if (close_range(4, ~0U, 0) != 0) fail();
  // The server blocks its stop signals in every thread and ignores SIGPIPE; the scan starts with
  // neither.
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (const int number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaction(number, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(plan.Program, plan.Argv, plan.Envp);
  fail();
  _exit(127);  // not reached: fail() ends the child
}

// Why reading a scan's output, or waiting for its exit, stopped before the end.
enum class TWaitStop {
  Deadline,    // its time ran out
  ClientGone,  // nobody waits for the answer any more
  TooLarge,    // it printed more than the limit
  Failed,      // its output could not be read
};

TFailure<TWaitStop> Stopped(TWaitStop stop, std::string why) {
  return Failure(stop, std::move(why));
}

// Asks `gone` at most every kClientCheck.
class TClientWatch {
 public:
  explicit TClientWatch(const std::function<bool()>& gone) : gone_(gone) {}
  bool Gone() {
    if (!gone_) return false;
    const Clock::time_point now = Clock::now();
    if (now < next_) return false;
    next_ = now + kClientCheck;
    return gone_();
  }

 private:
  const std::function<bool()>& gone_;
  Clock::time_point next_{};
};

// A child started with its standard output on a pipe; killed and reaped on every road out.
class TChild {
 public:
  TChild() = default;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() {
    out_.Close();
    if (pid_ > 0) {
      Kill();
      Reap(nullptr);
    }
  }

  // Starts the program with `input` on its standard input; a failure says why in the system's
  // words.
  TStatus Start(const std::string& program, std::vector<std::string> argv,
                std::vector<std::string> env, std::string_view input) {
    const TFd in(InputFile(input));
    if (in.Get() < 0) return Failure(ErrorText(errno));
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return Failure(ErrorText(errno));
    out_.Reset(out[0]);
    TFd out_write(out[1]);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return Failure(ErrorText(errno));
    TFd report_read(report[0]);
    TFd report_write(report[1]);
    std::vector<char*> args = NullTerminated(argv);
    std::vector<char*> envp = NullTerminated(env);
    const TExecPlan plan = {program.c_str(), args.data(), envp.data(), in.Get(),
                            out[1],          report[1],   getpid()};
    // Not fork(): copying the server's page tables, and the copy-on-write faults of the child
    // until its exec, cost more processor time than the scan's own start.
    const pid_t pid = vfork();
    if (pid == 0) ExecScan(plan);
    if (pid < 0) return Failure(ErrorText(errno));
    pid_ = pid;
    // Also from this side, so that the group exists before the server may have to kill it.
    setpgid(pid, pid);
    out_write.Close();
    report_write.Close();
    int error = 0;
    ssize_t got;
    while ((got = read(report_read.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof error)) return {};  // closed by the exec
    Reap(nullptr);
    return Failure(ErrorText(error));
  }

  // Reads standard output until it closes: all it printed; or why it stopped before, when the
  // deadline passed, the client went, more than `limit` bytes came, or reading failed.
  TResult<std::string, TWaitStop> ReadOutput(Clock::time_point deadline, std::size_t limit,
                                             TClientWatch& client,
                                             int (*poll_output)(pollfd*, nfds_t, int)) {
    std::string output;
    char buffer[16384];
    while (true) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= std::chrono::milliseconds::zero()) {
        return Stopped(TWaitStop::Deadline, "the scan's time ran out");
      }
      if (client.Gone()) return Stopped(TWaitStop::ClientGone, "the client went away");
      pollfd ready = {out_.Get(), POLLIN, 0};
      const int polled =
          poll_output(&ready, 1, static_cast<int>(std::min(left, kClientCheck).count()));
      if (polled < 0) {
        if (errno == EINTR) continue;
        return Unread(errno);
      }
      if (polled == 0) continue;
      const ssize_t got = read(out_.Get(), buffer, sizeof buffer);
      if (got == 0) return output;
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return Unread(errno);
      }
      output.append(buffer, static_cast<std::size_t>(got));
      if (output.size() > limit) {
        return Stopped(TWaitStop::TooLarge,
                       "the scan printed more than " + std::to_string(limit) + " bytes; ended");
      }
    }
  }

  // Waits for the exit until the deadline or until the client goes: the exit's wait status.
  TResult<int, TWaitStop> WaitExit(Clock::time_point deadline, TClientWatch& client) {
    while (true) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) {
        if (done < 0) status = 255 << 8;  // no status to be had: judged as a failed exit
        pid_ = 0;
        return status;
      }
      if (Clock::now() >= deadline) return Stopped(TWaitStop::Deadline, "the scan's time ran out");
      if (client.Gone()) return Stopped(TWaitStop::ClientGone, "the client went away");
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
  static TFailure<TWaitStop> Unread(int error) {
    return Stopped(TWaitStop::Failed,
                   "the scan's output could not be read: " + ErrorText(error) + "; ended");
  }

  pid_t pid_ = 0;
  TFd out_;
};

TScanResult Judged(int status, std::string output) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (output.empty()) return Failure(TScanFault::Failed, "the scan printed no document");
    return output;
  }
  if (WIFSIGNALED(status)) {
    return Failure(TScanFault::Failed, "the scan was ended by signal " +
                                           std::to_string(WTERMSIG(status)) + " (" +
                                           strsignal(WTERMSIG(status)) + ")");
  }
  return Failure(TScanFault::Failed,
                 "the scan ended with exit code " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace

TProbeTimes ProbeTimes(std::optional<std::string_view> scrape_timeout) {
  if (!scrape_timeout) return {};
  double seconds = 0;
  const char* end = scrape_timeout->data() + scrape_timeout->size();
  const auto parsed = std::from_chars(scrape_timeout->data(), end, seconds);
  if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(seconds) || seconds <= 0) {
    return {};
  }
  using std::chrono::milliseconds;
  // Whole milliseconds; a timeout longer than any probe takes is capped before the cast.
  const milliseconds longest = kSensorBudget + kScanGrace;
  const double capped =
      std::min(seconds * 1000.0, static_cast<double>((longest + kAnswerMargin).count()));
  const milliseconds answer_by = milliseconds{static_cast<long long>(capped)} - kAnswerMargin;
  if (answer_by <= milliseconds::zero()) return {milliseconds::zero(), milliseconds::zero()};
  const milliseconds budget = std::clamp(answer_by - kDocumentMargin, kMinBudget, kSensorBudget);
  return {std::min(budget, answer_by), answer_by};
}

TProcessScanRunner::TProcessScanRunner(std::string program, TScanLimits limits)
    : program_(std::move(program)), limits_(limits), environment_(InheritedEnvironment()) {}

TScanResult TProcessScanRunner::Run(const TScanRequest& request) {
  Clock::time_point deadline = Clock::now() + request.Budget + limits_.Grace;
  const bool answer_first = request.AnswerBy && *request.AnswerBy < deadline;
  if (answer_first) deadline = *request.AnswerBy;
  std::vector<std::string> argv = {program_, request.Profile};
  argv.insert(argv.end(), request.Keywords.begin(), request.Keywords.end());
  std::vector<std::string> env = environment_;
  env.push_back("KELVARN_SENSOR_DIR=" + request.SensorDir);
  env.push_back("KELVARN_DIALECT=Prometheus");
  env.push_back("KELVARN_RUN_BUDGET_MS=" + std::to_string(request.Budget.count()));
  env.push_back("KELVARN_PROFILE_STDIN=1");

  // Nobody reads this answer; it says why for the exporter's own count and log.
  const TFailure<TScanFault> abandoned =
      Failure(TScanFault::Abandoned, "the client closed its connection; the scan was ended");
  // A probe admitted after its client left starts no scan.
  if (request.ClientGone && request.ClientGone()) return abandoned;
  TChild child;
  if (const TStatus started =
          child.Start(program_, std::move(argv), std::move(env), request.ProfileBytes);
      !started) {
    return Failure(TScanFault::NotStarted, "the scan could not be started: " + started.Text());
  }
  const std::string budget = std::to_string(request.Budget.count()) + " ms";
  const TFailure<TScanFault> timed_out = Failure(
      TScanFault::TimedOut,
      answer_first ? "the scan was still running when the answer was due, before the scraper's "
                     "timeout (its budget was " +
                         budget + "); ended"
                   : "the scan was still running after its budget of " + budget + " and " +
                         std::to_string(limits_.Grace.count()) + " ms of grace; ended");
  // What a wait that stopped early makes of the scan.
  const auto stopped = [&](const TFailure<TWaitStop>& stop) -> TScanResult {
    switch (stop.Kind) {
      case TWaitStop::Deadline:
        return timed_out;
      case TWaitStop::ClientGone:
        return abandoned;
      case TWaitStop::TooLarge:
        return Failure(TScanFault::OutputTooLarge, stop.Text);
      case TWaitStop::Failed:
        return Failure(TScanFault::Failed, stop.Text);
    }
    return timed_out;
  };
  TClientWatch client(request.ClientGone);
  TResult<std::string, TWaitStop> output =
      child.ReadOutput(deadline, limits_.MaxOutputBytes, client, limits_.Poll);
  if (!output) return stopped(output.Failed());
  const TResult<int, TWaitStop> status = child.WaitExit(deadline, client);
  if (!status) return stopped(status.Failed());
  return Judged(*status, std::move(*output));
}

}  // namespace kelvarn
