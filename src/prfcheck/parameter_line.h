#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/dialect.h"
#include "prfcheck/entry_check.h"
#include "prfcheck/finding.h"
#include "profile/keywords.h"

// One parameter line of the monitor's sensor settings (the profile name and its keywords), and
// exactly what a scan started with it reads and shows.
namespace kelvarn {

struct TParameterLine {
  std::string Params;                  // the line as the sensor joins its arguments
  TKeywords Keywords;                  // what its keywords ask for
  std::vector<std::string> Ignored;    // arguments after the fourth keyword: the sensor drops them
  std::vector<TCheckedEntry> Entries;  // the entries the line reads, in the order it shows them
  int Channels = 0;                    // how many of them give a channel
};

// Reads the profile's `lines` with the keywords of `arguments` (argument 1, the profile name,
// first) as the sensor does: the same joining, keyword parsing, entry filters and sort.
// Channels are counted as the dialect shows them.
TParameterLine ReadParameterLine(const std::vector<std::string>& lines,
                                 const std::vector<std::string>& arguments,
                                 const TDialectInfo& dialect);

// Findings of a line: keywords the sensor never reads, a line that reads no entry (no Scan=, or
// filters that no entry line passes), and more channels than the installation's dialect takes.
void CheckParameterLine(const TParameterLine& line, std::optional<TDialect> dialect,
                        TFindings* findings);

// The section of the report: the line, its keywords, and each entry it reads in the order the
// sensor shows them in the dialect, numbered by channel.
std::string FormatParameterLine(const TParameterLine& line, const TDialectInfo& dialect);

}  // namespace kelvarn
