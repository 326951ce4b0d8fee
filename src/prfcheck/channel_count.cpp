#include "prfcheck/channel_count.h"

#include <array>
#include <memory>

#include "common/area.h"
#include "common/profile.h"
#include "common/text.h"
#include "output/dialects.h"
#include "output/nagios_document.h"
#include "profile/entry_parser.h"
#include "profile/read_profile.h"

namespace kelvarn {
namespace {

TChannelCount CountOfScan(const std::vector<std::string>& lines, const std::string& keywords,
                          const std::string& area_filter) {
  auto profile = std::make_unique<TProfile>();
  ReadProfileLines(lines, "All", area_filter, profile.get());
  const std::vector<TParsedEntry> entries = ParseEntries(profile->Entries);
  TChannelCount count{keywords, 0, NagiosOutputBytes(entries)};
  for (const TParsedEntry& entry : entries) {
    // A text gives no channel in the dialects whose channels the monitor counts.
    if (entry.GivesValue() && !entry.IsText()) ++count.Channels;
  }
  return count;
}

// The longest value text of an entry's type in the performance data, about: a sign and the digits
// its bytes can hold, a Real's 15 significant digits.
int ValueChars(const TParsedEntry& entry) {
  if (entry.Width == TEntryWidth::Bit) return 1;
  return std::min(24, 3 * entry.Bytes + 1);
}

}  // namespace

std::vector<TChannelCount> CountChannels(const std::vector<std::string>& lines) {
  std::vector<TChannelCount> counts = {CountOfScan(lines, "Scan=All", "")};
  for (const TArea& area : kAreas) {
    TChannelCount count =
        CountOfScan(lines, Trim(area.Keyword) + " Scan=All", std::string(1, area.Letter));
    // The keywords of counters and timers only for the profiles that have them.
    if (area.Numbered && count.Channels == 0) continue;
    counts.push_back(count);
  }
  return counts;
}

int NagiosOutputBytes(const std::vector<TParsedEntry>& entries) {
  // The status line: the state, the description, the count, the worst threshold.
  int bytes = 120;
  for (const TParsedEntry& entry : entries) {
    if (!entry.IsRead() || entry.ShapeError != TReadingError::None) continue;
    // 'label'=value[unit];warn;crit;; and a blank
    bytes += static_cast<int>(PerfLabel(entry.ChannelName).size()) + 3 + ValueChars(entry) +
             static_cast<int>(PerfUnit(entry.Unit).size()) + 5 +
             static_cast<int>(entry.Limits.Warn ? entry.Limits.Warn->Text.size() : 0) +
             static_cast<int>(entry.Limits.Crit ? entry.Limits.Crit->Text.size() : 0);
  }
  return bytes;
}

void CheckChannelCounts(const std::vector<TChannelCount>& counts, std::optional<TDialect> dialect,
                        TFindings* findings) {
  const TDialect in_use = dialect.value_or(dlXml);
  int limit = 0;
  std::string what;
  if (in_use == dlXml) {
    limit = kMonitorChannels;
    what = "the monitor shows at most " + std::to_string(kMonitorChannels) +
           " channels of one EXE/XML sensor";
  } else if (in_use == dlStatistic) {
    limit = kStatisticChannels;
    what = "the Statistic dialect carries only the first " + std::to_string(kStatisticChannels);
  } else if (in_use == dlNagios) {
    for (const TChannelCount& count : counts) {
      if (count.NagiosBytes <= kNagiosOutputBytes) continue;
      findings->push_back(
          {0, TFindingKind::TooManyChannels,
           "a scan with '" + count.Keywords + "' writes about " +
               std::to_string(count.NagiosBytes) + " bytes of plugin output (" +
               std::to_string(count.Channels) + " channels), and Nagios 4 keeps " +
               std::to_string(kNagiosOutputBytes) +
               " and cuts the rest, long text included. Split the entries over several services, "
               "each with its own Scan= word (e.g. Scan=Pump reads only the lines that contain "
               "Pump) or area keyword."});
    }
    return;
  } else {
    return;
  }
  for (const TChannelCount& count : counts) {
    if (count.Channels <= limit) continue;
    findings->push_back(
        {0, TFindingKind::TooManyChannels,
         "a scan with '" + count.Keywords + "' gives " + std::to_string(count.Channels) +
             " channels, and " + what +
             ". Split the entries over several sensors of the device, each with its own Scan= "
             "word (e.g. Scan=Pump reads only the lines that contain Pump) or area keyword."});
  }
}

}  // namespace kelvarn
