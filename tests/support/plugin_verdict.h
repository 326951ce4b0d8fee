#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// What the monitoring community's own parser (Monitoring::Plugin, through
// tests/nagios/check_plugin_output.pl, whose path the test program gets as KELVARN_PLUGIN_CHECK)
// says of a plugin document: "" when it reads every item and finds the state of `exit_code`,
// else what it finds wrong.
namespace kelvarn {

inline std::string PluginVerdict(const std::string& document, int exit_code) {
  char path[] = "/tmp/kelvarn-plugin-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "cannot create a scratch file";
  const bool written =
      write(fd, document.data(), document.size()) == static_cast<ssize_t>(document.size());
  close(fd);
  std::string said;
  if (!written) said = "cannot write the scratch file";
  const std::string command =
      "perl " KELVARN_PLUGIN_CHECK " " + std::to_string(exit_code) + " < " + path + " 2>&1";
  FILE* pipe = written ? popen(command.c_str(), "r") : nullptr;
  if (written && pipe == nullptr) said = "cannot start perl";
  if (pipe != nullptr) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) said += buffer;
    const int status = pclose(pipe);
    if ((!WIFEXITED(status) || WEXITSTATUS(status) != 0) && said.empty()) said = "failed";
  }
  unlink(path);
  return said;
}

}  // namespace kelvarn
