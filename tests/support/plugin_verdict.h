#pragma once

#include <string>

#include "support/command_with_input.h"

// What the monitoring community's own parser (Monitoring::Plugin, through
// tests/nagios/check_plugin_output.pl, whose path the test program gets as KELVARN_PLUGIN_CHECK)
// says of a plugin document: "" when it reads every item and finds the state of `exit_code`,
// else what it finds wrong.
namespace kelvarn {

inline std::string PluginVerdict(const std::string& document, int exit_code) {
  const TCommandRun run =
      RunWithInput("perl " KELVARN_PLUGIN_CHECK " " + std::to_string(exit_code), document, "perl");
  if (!run.Problem.empty()) return run.Problem;
  // The parser's findings, or "failed" when it failed without a word.
  return !run.Succeeded && run.Output.empty() ? "failed" : run.Output;
}

}  // namespace kelvarn
