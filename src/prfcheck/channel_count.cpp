#include "prfcheck/channel_count.h"

#include <array>
#include <memory>

#include "common/area.h"
#include "common/profile.h"
#include "common/text.h"
#include "output/dialects.h"
#include "profile/entry_spec_parser.h"
#include "profile/read_profile.h"

namespace kelvarn {
namespace {

int ChannelsOfScan(const std::vector<std::string>& lines, const std::string& area_filter) {
  auto profile = std::make_unique<TProfile>();
  ReadProfileLines(lines, "All", area_filter, profile.get());
  int channels = 0;
  for (const TEntrySpec& entry : ParseEntrySpecs(profile->Entries)) {
    // A text gives no channel in the dialects whose channels the monitor counts.
    const bool text = entry.Type != nullptr && entry.Type->Text;
    if (entry.IsRead() && entry.ShapeError == TReadingError::None && !text) ++channels;
  }
  return channels;
}

}  // namespace

std::vector<TChannelCount> CountChannels(const std::vector<std::string>& lines) {
  std::vector<TChannelCount> counts = {{"Scan=All", ChannelsOfScan(lines, "")}};
  for (const TArea& area : kAreas) {
    const int channels = ChannelsOfScan(lines, std::string(1, area.Letter));
    // The keywords of counters and timers only for the profiles that have them.
    if (area.Numbered && channels == 0) continue;
    counts.push_back({Trim(area.Keyword) + " Scan=All", channels});
  }
  return counts;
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
