#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/dialect.h"
#include "common/profile.h"
#include "output/dialects.h"
#include "prfcheck/finding.h"
#include "values/parsed_entry.h"

// The entry lines of a profile: which lines the sensor drops and why, and how it reads each entry
// it keeps.
namespace kelvarn {

// One entry as the sensor will read it.
struct TCheckedEntry {
  int Line = 0;         // the profile line it comes from
  TParsedEntry Parsed;  // the entry as the run parses it, in read order
};

// The entries of profile.Entries (filled by ReadProfileLines from `lines` with `scan_filter` and
// `area_filter`) in read order, each with its profile line; at most the 1025 the run reads.
std::vector<TCheckedEntry> CheckedEntries(const std::vector<std::string>& lines,
                                          const TProfile& profile, const std::string& scan_filter,
                                          const std::string& area_filter);

// Finds the lines that look like entries but fail the entry tests, and the problems of the
// accepted entries: addresses the run cannot read, type words it does not know or cannot apply,
// and entries beyond the table.
void CheckEntries(const std::vector<std::string>& lines, const TProfile& profile,
                  const std::vector<TCheckedEntry>& entries, TFindings* findings);

// A dialect that gives thresholds to the monitor as channel limits (XML): a finding for each "@"
// range, which alerts inside and has no such form.
void CheckChannelLimits(const std::vector<TCheckedEntry>& entries, TFindings* findings);

// True when the entry would give a channel on a scan in the dialect: read, decoded without an
// error, and a number, or a text where the dialect makes a channel of a text.
bool GivesChannel(const TCheckedEntry& entry, const TDialectInfo& dialect);

// A finding for each text entry (String) when the installation's dialect leaves texts out (the
// row's Texts): the sensor reads the entry and leaves it out of the document.
void CheckTextEntries(const std::vector<TCheckedEntry>& entries, std::optional<TDialect> dialect,
                      TFindings* findings);

}  // namespace kelvarn
