#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Runs a checker program on a text, as the tests ask the monitors' own parsers and linters for
// their verdict: the text goes to the program's standard input through a scratch file.
namespace kelvarn {

struct TCommandRun {
  std::string Problem;  // why the program could not be run on the text; "" when it ran
  std::string Output;   // what it wrote, standard error included
  bool Succeeded = false;
};

// Runs the shell command `command` with `input` on its standard input; `program` names it in the
// problem when it cannot be started.
inline TCommandRun RunWithInput(const std::string& command, const std::string& input,
                                const std::string& program) {
  TCommandRun run;
  char path[] = "/tmp/kelvarn-check-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    run.Problem = "cannot create a scratch file";
    return run;
  }
  const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  FILE* pipe = nullptr;
  if (!written) {
    run.Problem = "cannot write the scratch file";
  } else if ((pipe = popen((command + " < " + path + " 2>&1").c_str(), "r")) == nullptr) {
    run.Problem = "cannot start " + program;
  } else {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.Output += buffer;
    const int status = pclose(pipe);
    run.Succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  unlink(path);
  return run;
}

}  // namespace kelvarn
