#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/dialect.h"
#include "prfcheck/finding.h"
#include "values/parsed_entry.h"

// How many channels a scan of the profile gives with each keyword filter, against what the
// monitor takes from one sensor.
namespace kelvarn {

struct TChannelCount {
  std::string Keywords;  // the keywords after the profile name, e.g. "DBase, Scan=All"
  int Channels = 0;
  // About how many bytes the Nagios dialect's output of such a scan takes (its status line and
  // performance data; the long text only grows it).
  int NagiosBytes = 0;
};

// The most plugin output Nagios 4 keeps of a check; it cuts the rest, long text included.
inline constexpr int kNagiosOutputBytes = 8192;

// About how many bytes the Nagios dialect writes for the channels of these entries.
int NagiosOutputBytes(const std::vector<TParsedEntry>& entries);

// The channels of a scan with Scan=All alone and with each area keyword (those of counters and
// timers only when they give channels), counted with the sensor's own reader, address parser and
// decoding.
std::vector<TChannelCount> CountChannels(const std::vector<std::string>& lines);

// A finding for each count beyond what the installation's dialect takes: more than
// kMonitorChannels for Xml (assumed when the dialect is not known), more than kStatisticChannels
// for Statistic, more output than kNagiosOutputBytes for Nagios.
void CheckChannelCounts(const std::vector<TChannelCount>& counts, std::optional<TDialect> dialect,
                        TFindings* findings);

}  // namespace kelvarn
