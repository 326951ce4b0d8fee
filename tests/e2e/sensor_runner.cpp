#include "e2e/sensor_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvarn::e2e {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

const TSensorRunner& TSensorRunner::Get() {
  static const TSensorRunner runner("KELVARN_SENSOR_CMD", KELVARN_NATIVE_SENSOR);
  return runner;
}

const TSensorRunner& TSensorRunner::Prfcheck() {
  static const TSensorRunner runner("KELVARN_PRFCHECK_CMD", KELVARN_NATIVE_PRFCHECK);
  return runner;
}

const TSensorRunner& TSensorRunner::S7read() {
  static const TSensorRunner runner("KELVARN_S7READ_CMD", KELVARN_NATIVE_S7READ);
  return runner;
}

TSensorRunner::TSensorRunner(const char* command_variable, const char* native_program) {
  windows_ = Env("KELVARN_TARGET") == "windows";
  command_ = SplitWords(Env(command_variable));
  if (command_.empty()) command_ = {native_program};
  if (windows_) {
    std::string prefix = Env("WINEPREFIX");
    if (prefix.empty()) prefix = Env("HOME") + "/.wine";
    path_file_location_ = prefix + "/drive_c/Prtg_Path.Txt";
  } else {
    // One path file per test process, so that parallel test runs cannot meet.
    path_file_location_ = "/tmp/kelvarn-e2e-pathfile-" + std::to_string(getpid()) + ".txt";
  }
}

std::string TSensorRunner::SensorPath(const std::string& linux_path) const {
  if (!windows_) return linux_path;
  std::string path = "Z:" + linux_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TRunResult TSensorRunner::Run(const std::string& cwd, const std::vector<std::string>& args,
                              int timeout_seconds, const TEnvironment& environment, TStdout how,
                              int address_space_mb) const {
  std::vector<std::string> argv_text = command_;
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  if (how == TStdout::ReaderGone) {
    close(out[0]);
    out[0] = -1;
  }
  const auto started = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(err[1], STDERR_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1], null}) {
      if (fd > STDERR_FILENO) close(fd);
    }
    // Closed last, so that no descriptor opened here takes its number.
    if (how == TStdout::Closed) close(STDOUT_FILENO);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!windows_) setenv("KELVARN_PATH_FILE", path_file_location_.c_str(), 1);
    // Wine hands the Linux environment on to the Windows program.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    // The sensor must see a broken pipe as the monitor's would be: the signal at its default.
    signal(SIGPIPE, SIG_DFL);
    if (address_space_mb > 0) {
      const rlim_t bytes = static_cast<rlim_t>(address_space_mb) << 20;
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);

  TRunResult result;
  const auto deadline = started + std::chrono::seconds(timeout_seconds);
  char chunk[4096];
  // Reads both pipes to their ends.
  std::vector<std::pair<int, std::string*>> open_pipes = {{err[0], &result.Stderr}};
  if (out[0] >= 0) open_pipes.push_back({out[0], &result.Stdout});
  while (!open_pipes.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      result.TimedOut = true;
      kill(child, SIGKILL);
      break;
    }
    std::vector<pollfd> fds;
    for (const auto& [fd, text] : open_pipes) fds.push_back(pollfd{fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    for (size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        open_pipes[i].second->append(chunk, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        open_pipes.erase(open_pipes.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (const auto& [fd, text] : open_pipes) close(fd);
  int status = 0;
  waitpid(child, &status, 0);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

TTempDir::TTempDir() {
  std::string pattern = "/tmp/kelvarn-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TTempDir::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path full = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full.string();
}

bool AddressSpaceReserved() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

void WriteSparseFile(const std::string& path, int64_t bytes) {
  std::ofstream(path, std::ios::binary).close();
  if (truncate(path.c_str(), static_cast<off_t>(bytes)) != 0) {
    throw std::runtime_error("cannot make the sparse file " + path);
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kelvarn::e2e
