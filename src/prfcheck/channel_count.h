#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/dialect.h"
#include "output/dialects.h"
#include "prfcheck/finding.h"
#include "values/parsed_entry.h"

// How many channels a scan of the profile gives with each keyword filter, against what the
// monitor takes from one sensor.
namespace kelvarn {

// The dialect prfcheck checks a profile for: the installation's, Xml where it is not known.
const TDialectInfo& CheckedDialect(std::optional<TDialect> dialect);

struct TChannelCount {
  std::string Keywords;  // the keywords after the profile name, e.g. "DBase, Scan=All"
  int Channels = 0;
  // About how many bytes the Nagios dialect's output of such a scan takes (its status line and
  // performance data; the long text only grows it).
  int NagiosBytes = 0;
};

// About how many bytes the Nagios dialect writes for the channels of these entries.
int NagiosOutputBytes(const std::vector<TParsedEntry>& entries);

// The channels of a scan with Scan=All alone and with each area keyword (those of counters and
// timers only when they give channels) in the dialect, counted with the sensor's own reader,
// address parser and decoding.
std::vector<TChannelCount> CountChannels(const std::vector<std::string>& lines,
                                         const TDialectInfo& dialect);

// A finding for each count beyond the bound of the installation's dialect (its row's Bound; Xml's
// when the dialect is not known): channels or bytes of output.
void CheckChannelCounts(const std::vector<TChannelCount>& counts, std::optional<TDialect> dialect,
                        TFindings* findings);

}  // namespace kelvarn
