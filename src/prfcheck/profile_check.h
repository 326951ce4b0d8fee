#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/dialect.h"
#include "common/profile.h"
#include "prfcheck/channel_count.h"
#include "prfcheck/entry_check.h"
#include "prfcheck/finding.h"
#include "prfcheck/header_check.h"
#include "prfcheck/parameter_line.h"

// The whole check of one profile, and its report for a person.
namespace kelvarn {

struct TProfileCheck {
  std::vector<std::string> Lines;
  std::optional<TDialect> Dialect;  // of the installation beside the profile, when known
  // The profile as a scan with Scan=All reads it: header fields and entry table.
  std::unique_ptr<TProfile> Profile;
  std::vector<THeaderValue> Header;
  std::vector<TCheckedEntry> Entries;  // in read order
  std::vector<TChannelCount> Counts;
  std::optional<TParameterLine> Line;  // the parameter line asked about, when one was given
  TFindings Findings;                  // by line; those of the profile as a whole last
};

// Checks the lines of a profile (as the platform reads them: LF or CR LF removed). `dialect` is
// that of the installation beside the profile, when there is one. With `arguments` (the profile
// name and the keywords of a parameter line) it also reads the profile as that line does.
TProfileCheck CheckProfile(std::vector<std::string> lines, std::optional<TDialect> dialect,
                           const std::optional<std::vector<std::string>>& arguments = std::nullopt);

// The report: header values, entries in read order, channels per scan, the parameter line's
// channels when one was given, and the findings.
std::string FormatReport(const TProfileCheck& check, const std::string& profile_name);

// "line N: text", or the text alone for a finding of the profile as a whole.
std::string FormatFinding(const TFinding& finding);

}  // namespace kelvarn
