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
                          const std::string& area_filter, const TDialectInfo& dialect) {
  auto profile = std::make_unique<TProfile>();
  ReadProfileLines(lines, "All", area_filter, profile.get());
  const std::vector<TParsedEntry> entries = ParseEntries(profile->Entries);
  TChannelCount count{keywords, 0, NagiosOutputBytes(entries)};
  for (const TParsedEntry& entry : entries) {
    if (entry.GivesValue() && (!entry.IsText() || dialect.Texts == TTextShown::Channel)) {
      ++count.Channels;
    }
  }
  return count;
}

// The row's words of who keeps to the bound, "#" replaced by the bound.
std::string BoundSaid(const TScanBound& bound) {
  std::string said(bound.Said);
  const size_t mark = said.find('#');
  if (mark != std::string::npos) said.replace(mark, 1, std::to_string(bound.Most));
  return said;
}

// The longest value text of an entry's type in the performance data, about: a sign and the digits
// its bytes can hold, a Real's 15 significant digits.
int ValueChars(const TParsedEntry& entry) {
  if (entry.Width == TEntryWidth::Bit) return 1;
  return std::min(24, 3 * entry.Bytes + 1);
}

}  // namespace

const TDialectInfo& CheckedDialect(std::optional<TDialect> dialect) {
  return DialectInfo(dialect.value_or(dlXml));
}

std::vector<TChannelCount> CountChannels(const std::vector<std::string>& lines,
                                         const TDialectInfo& dialect) {
  std::vector<TChannelCount> counts = {CountOfScan(lines, "Scan=All", "", dialect)};
  for (const TArea& area : kAreas) {
    TChannelCount count =
        CountOfScan(lines, Trim(area.Keyword) + " Scan=All", std::string(1, area.Letter), dialect);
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
  const TScanBound& bound = CheckedDialect(dialect).Bound;
  const std::string split =
      ". Split the entries over several " + std::string(bound.SplitOver) +
      ", each with its own Scan= word (e.g. Scan=Pump reads only the lines that contain Pump) or "
      "area keyword.";
  for (const TChannelCount& count : counts) {
    switch (bound.Measure) {
      case TScanMeasure::None:
        return;
      case TScanMeasure::Channels:
        if (count.Channels <= bound.Most) continue;
        findings->push_back({0, TFindingKind::TooManyChannels,
                             "a scan with '" + count.Keywords + "' gives " +
                                 std::to_string(count.Channels) + " channels, and " +
                                 BoundSaid(bound) + split});
        break;
      case TScanMeasure::OutputBytes:
        if (count.NagiosBytes <= bound.Most) continue;
        findings->push_back({0, TFindingKind::TooManyChannels,
                             "a scan with '" + count.Keywords + "' writes about " +
                                 std::to_string(count.NagiosBytes) + " bytes of plugin output (" +
                                 std::to_string(count.Channels) + " channels), and " +
                                 BoundSaid(bound) + split});
        break;
    }
  }
}

}  // namespace kelvarn
