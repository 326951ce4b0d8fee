#pragma once

#include <stdlib.h>

#include <string>

#include "support/command_with_input.h"

// What Prometheus' own linter (promtool check metrics, from Debian's prometheus package) says of
// an exposition: "" when it reads it without a complaint, else what it says.
namespace kelvarn {

// True when promtool is on the path.
inline bool HavePromtool() { return system("command -v promtool > /dev/null 2>&1") == 0; }

inline std::string PromtoolVerdict(const std::string& exposition) {
  const TCommandRun run = RunWithInput("promtool check metrics", exposition, "promtool");
  if (!run.Problem.empty()) return run.Problem;
  if (run.Succeeded) return "";
  return run.Output.empty() ? "failed" : run.Output;
}

}  // namespace kelvarn
