#include "prfcheck/parameter_line.h"

#include <memory>

#include "common/area.h"
#include "common/profile.h"
#include "common/text.h"
#include "prfcheck/channel_count.h"
#include "profile/read_profile.h"

namespace kelvarn {
namespace {

std::string AreaWords(const std::string& filter) {
  if (filter.empty()) return "all areas";
  for (const TArea& area : kAreas) {
    if (filter[0] == area.Letter) return "area keyword '" + Trim(area.Keyword) + "'";
  }
  return filter;
}

}  // namespace

TParameterLine ReadParameterLine(const std::vector<std::string>& lines,
                                 const std::vector<std::string>& arguments,
                                 const TDialectInfo& dialect) {
  TParameterLine line;
  line.Params = JoinArguments(arguments);
  for (size_t i = kParamArguments; i < arguments.size(); ++i) line.Ignored.push_back(arguments[i]);
  line.Keywords = ParseKeywords(line.Params);

  auto profile = std::make_unique<TProfile>();
  ReadProfileLines(lines, line.Keywords.ScanFilter, line.Keywords.AreaFilter, profile.get());
  line.Entries =
      CheckedEntries(lines, *profile, line.Keywords.ScanFilter, line.Keywords.AreaFilter);
  for (const TCheckedEntry& entry : line.Entries) {
    if (GivesChannel(entry, dialect)) ++line.Channels;
  }
  return line;
}

void CheckParameterLine(const TParameterLine& line, std::optional<TDialect> dialect,
                        TFindings* findings) {
  for (const std::string& ignored : line.Ignored) {
    findings->push_back({0, TFindingKind::KeywordIgnored,
                         "the sensor reads the profile name and four keywords; it ignores '" +
                             ignored + "'. Fold it into the four."});
  }
  if (line.Keywords.ScanFilter.empty()) {
    findings->push_back(
        {0, TFindingKind::LineReadsNothing,
         "the line '" + line.Params +
             "' has no Scan= keyword: the sensor reads no entry and shows no channel. Add "
             "Scan=All (every entry) or Scan=WORD (the entries whose line contains WORD)."});
  } else if (line.Entries.empty()) {
    findings->push_back({0, TFindingKind::LineReadsNothing,
                         "no entry line passes 'Scan=" + line.Keywords.ScanFilter + "' with " +
                             AreaWords(line.Keywords.AreaFilter) +
                             ": the sensor reads no entry and shows no channel."});
  }
  std::string keywords = line.Params;
  const size_t blank = keywords.find(' ');
  keywords = blank == std::string::npos ? "" : keywords.substr(blank + 1);
  std::vector<TParsedEntry> entries;
  for (const TCheckedEntry& entry : line.Entries) entries.push_back(entry.Parsed);
  CheckChannelCounts({{keywords, line.Channels, NagiosOutputBytes(entries)}}, dialect, findings);
}

std::string FormatParameterLine(const TParameterLine& line, const TDialectInfo& dialect) {
  std::string text = "Parameter line: " + line.Params + "\n";
  text += "  Scan word: " +
          (line.Keywords.ScanFilter.empty() ? std::string("none (nothing is read)")
                                            : line.Keywords.ScanFilter) +
          "; " + AreaWords(line.Keywords.AreaFilter) +
          "; trace file: " + (line.Keywords.Trace ? "written" : "not written") + "\n";
  text += "  Channels in the order the sensor shows them: " + IntToStr(line.Channels) + "\n";
  int channel = 0;
  for (const TCheckedEntry& entry : line.Entries) {
    const TParsedEntry& parsed = entry.Parsed;
    const std::string where = "(line " + IntToStr(entry.Line) + ", " + parsed.Address + ")";
    if (GivesChannel(entry, dialect)) {
      text += "  " + IntToStr(++channel) + ". " + parsed.ChannelName;
      if (!parsed.Unit.empty()) text += " [" + parsed.Unit + "]";
      text += " " + where + "\n";
    } else {
      const std::string why = !parsed.Valid                       ? "invalid address"
                              : parsed.Width == TEntryWidth::None ? "no area code the sensor reads"
                              : parsed.ShapeError != TReadingError::None
                                  ? parsed.ShapeErrorText
                                  : "a text: a long-text line in the Nagios "
                                    "dialect, no channel in the others";
      text += "  -  no channel " + where + ": " + why + "\n";
    }
  }
  return text;
}

}  // namespace kelvarn
