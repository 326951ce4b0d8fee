#pragma once

// A live tshark capture on loopback for the wire conformance tests, and the dissection of what
// it captured, field by field. Both sides of the wire are ours in those tests, so tshark's
// dissectors are the check that they speak the protocol as others understand it.
//
// Linux only (posix_spawn, pipes, signals). A test skips, with the reason, when tshark is
// missing or capturing on loopback is not permitted (Start says why).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kelvarn::testing {

// Expert severities as tshark prints them; "error" is the highest.
constexpr long kSeverityWarning = 0x00600000;
constexpr long kSeverityError = 0x00800000;

// The path of an executable found on PATH, or "".
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A live tshark capture into a file, started and ended by the test.
class TCapture {
 public:
  ~TCapture() { Finish(); }

  // Starts capturing and waits until tshark says it captures. False with *why when tshark ends
  // first (no permission, no loopback device) or says nothing for 20 s.
  bool Start(const std::string& tshark, const std::string& filter, const std::string& file,
             std::string* why) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {tshark, "-i", "lo", "-f", filter, "-w", file};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, tshark.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    if (rc != 0) {
      close(err[0]);
      pid_ = -1;
      *why = "cannot start " + tshark;
      return false;
    }
    bool started = WaitForCapturing(err[0], why);
    close(err[0]);
    return started;
  }

  // Ends the capture and waits until the file is complete.
  void Finish() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    int status;
    for (int i = 0; i < 1000 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  bool WaitForCapturing(int fd, std::string* why) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find("Capturing on") == std::string::npos) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      pollfd p{fd, POLLIN, 0};
      char buffer[512];
      ssize_t got = 0;
      if (left <= 0 || poll(&p, 1, left) <= 0 || (got = read(fd, buffer, sizeof buffer)) <= 0) {
        *why = "tshark did not start capturing on lo: " + text;
        Finish();
        return false;
      }
      text.append(buffer, static_cast<size_t>(got));
    }
    // tshark reports before the first packet can arrive; a short pause keeps the handshake in.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
  }

  pid_t pid_ = -1;
};

// Dissects a capture with the given ports decoded as TPKT and prints `fields` of every frame,
// one row of strings per frame; a field that occurs several times in a frame holds its values
// joined with "|".
inline std::vector<std::vector<std::string>> DissectFields(const std::string& tshark,
                                                           const std::string& file,
                                                           const std::vector<uint16_t>& ports,
                                                           const std::vector<std::string>& fields) {
  std::string command = tshark + " -r " + file;
  for (uint16_t port : ports) command += " -d tcp.port==" + std::to_string(port) + ",tpkt";
  command += " -T fields -E separator=/t -E aggregator='|'";
  for (const std::string& field : fields) command += " -e " + field;
  command += " 2>/dev/null";
  std::vector<std::vector<std::string>> rows;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return rows;
  std::string text;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> row;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t')) row.push_back(cell);
    row.resize(fields.size());
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kelvarn::testing
