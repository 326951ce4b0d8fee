#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// What Prometheus' own linter (promtool check metrics, from Debian's prometheus package) says of
// an exposition: "" when it reads it without a complaint, else what it says.
namespace kelvarn {

// True when promtool is on the path.
inline bool HavePromtool() { return system("command -v promtool > /dev/null 2>&1") == 0; }

inline std::string PromtoolVerdict(const std::string& exposition) {
  char path[] = "/tmp/kelvarn-prom-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "cannot create a scratch file";
  const bool written =
      write(fd, exposition.data(), exposition.size()) == static_cast<ssize_t>(exposition.size());
  close(fd);
  std::string said;
  if (!written) said = "cannot write the scratch file";
  const std::string command = std::string("promtool check metrics < ") + path + " 2>&1";
  FILE* pipe = written ? popen(command.c_str(), "r") : nullptr;
  if (written && pipe == nullptr) said = "cannot start promtool";
  if (pipe != nullptr) {
    char buffer[256];
    std::string output;
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said = output.empty() ? "failed" : output;
  }
  unlink(path);
  return said;
}

}  // namespace kelvarn
