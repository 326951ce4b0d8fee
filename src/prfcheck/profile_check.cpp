#include "prfcheck/profile_check.h"

#include <algorithm>
#include <cstdio>

#include "common/area.h"
#include "common/text.h"
#include "prfcheck/channel_count.h"
#include "prfcheck/text_check.h"
#include "profile/read_profile.h"
#include "values/value_type.h"

namespace kelvarn {
namespace {

std::string AreaName(const TParsedEntry& address) {
  switch (address.Area) {
    case 'E':
      return "inputs";
    case 'A':
      return "outputs";
    case 'M':
      return "flags";
    default:
      return "data block " + IntToStr(address.DbNumber);
  }
}

std::string WidthName(const TParsedEntry& address) {
  // A type of its own width reads its bytes from the address's first byte.
  if (address.Type != nullptr && address.Type->OwnBytes > 0 &&
      address.ShapeError == TReadingError::None) {
    return IntToStr(address.Bytes) + " bytes";
  }
  if (address.Width == TEntryWidth::Bit) return "bit " + IntToStr(address.BitNumber);
  if (address.Width == TEntryWidth::None) return "no width";
  return std::string(WidthWord(address.Width));
}

std::string EntryRow(const TCheckedEntry& entry) {
  const TParsedEntry& address = entry.Parsed;
  std::string row = "  line " + IntToStr(entry.Line) + ": " + address.Address + " - ";
  if (!address.Valid) return row + "not read: invalid address";
  if (address.IsHealth()) {
    // A health entry reads the controller's system status lists, not its memory.
    std::string lists;
    for (const THealthList& list : address.Health->Lists) {
      char id[16];
      std::snprintf(id, sizeof id, "0x%04X", list.Id);
      lists += (lists.empty() ? "" : ", ") + std::string(id);
    }
    row += "the controller's own " + std::string(address.Health->Word) +
           (lists.empty() ? ", from the clock read at the scan's start"
                          : ", from its system status list(s) " + lists);
    if (address.ShapeError != TReadingError::None) return row + ": " + address.ShapeProblem;
    return row + " -> channel '" + address.ChannelName + "', unit '" + address.Unit + "'";
  }
  if (address.Width == TEntryWidth::None) return row + "not read: no area code the sensor reads";
  if (address.IsNumbered()) {
    row += (address.Area == 'Z' ? "counter " : "timer ") + IntToStr(address.Start);
  } else {
    row += AreaName(address) + ", byte " + IntToStr(address.Start) + ", " + WidthName(address);
  }
  if (address.Area == 'D' && address.Width == TEntryWidth::Bit) {
    // A bit of a data block is read as the byte that holds it, shared with its neighbours.
    row += " (0 or 1, of the byte DB" + IntToStr(address.DbNumber) + ".DBB" +
           IntToStr(address.Start) + ")";
  }
  if (address.Type != nullptr) {
    row += ", " + TypeWithRange(*address.Type, address.Width, address.Bytes);
  }
  if (address.ShapeError != TReadingError::None) {
    return row + " - no channel: " + address.ShapeErrorText;
  }
  row += " -> channel '" + address.ChannelName + "', unit '" + address.Unit + "'";
  const TThresholds& limits = address.Limits;
  if (limits.Warn) row += ", warn=" + limits.Warn->Text;
  if (limits.Crit) row += ", crit=" + limits.Crit->Text;
  if (address.Scaling) {
    char scaled[96];
    std::snprintf(scaled, sizeof scaled, ", scaled: value * %.10g + %.10g, a decimal",
                  address.Scaling->Factor, address.Scaling->Offset);
    row += scaled;
  }
  if (address.IsText()) {
    row +=
        " (a text: a long-text line in the Nagios dialect, no channel in the XML and line "
        "dialects)";
  }
  return row;
}

}  // namespace

std::string FormatFinding(const TFinding& finding) {
  return finding.Line > 0 ? "line " + IntToStr(finding.Line) + ": " + finding.Text : finding.Text;
}

TProfileCheck CheckProfile(std::vector<std::string> lines, std::optional<TDialect> dialect,
                           const std::optional<std::vector<std::string>>& arguments) {
  TProfileCheck check;
  check.Lines = std::move(lines);
  check.Dialect = dialect;
  check.Profile = std::make_unique<TProfile>();
  ReadProfileLines(check.Lines, "All", "", check.Profile.get());
  check.Header = DescribeHeader(check.Lines, *check.Profile);
  check.Entries = CheckedEntries(check.Lines, *check.Profile, "All", "");
  const TDialectInfo& checked = CheckedDialect(dialect);
  check.Counts = CountChannels(check.Lines, checked);

  CheckText(check.Lines, &check.Findings);
  CheckHeader(check.Lines, *check.Profile, &check.Findings);
  CheckEntries(check.Lines, *check.Profile, check.Entries, &check.Findings);
  CheckTextEntries(check.Entries, dialect, &check.Findings);
  CheckChannelCounts(check.Counts, dialect, &check.Findings);
  if (checked.Thresholds == TThresholdUse::ChannelLimits) {
    CheckChannelLimits(check.Entries, &check.Findings);
  }
  if (arguments) {
    check.Line = ReadParameterLine(check.Lines, *arguments, checked);
    CheckParameterLine(*check.Line, dialect, &check.Findings);
  }
  std::stable_sort(check.Findings.begin(), check.Findings.end(),
                   [](const TFinding& a, const TFinding& b) {
                     const int line_a = a.Line > 0 ? a.Line : INT32_MAX;
                     const int line_b = b.Line > 0 ? b.Line : INT32_MAX;
                     return line_a < line_b;
                   });
  return check;
}

std::string FormatReport(const TProfileCheck& check, const std::string& profile_name) {
  std::string report = "Profile " + profile_name + ": " + IntToStr(check.Lines.size()) +
                       " lines, read as the sensor reads them\n\nHeader\n";
  for (const THeaderValue& value : check.Header) {
    report += "  " + std::string(value.Key.substr(0, 12)) + " " +
              (value.Line > 0 ? "line " + IntToStr(value.Line) : std::string("not given")) + ": " +
              value.Shown + "\n";
  }
  if (StopsWith1007(*check.Profile)) {
    report +=
        "  The sensor stops with Error 1007 (Profile Parameters invalid...): see the "
        "findings.\n";
  }

  report += "\nEntries in read order: " + IntToStr(check.Entries.size()) + "\n";
  for (const TCheckedEntry& entry : check.Entries) report += EntryRow(entry) + "\n";

  const bool limits = std::any_of(check.Entries.begin(), check.Entries.end(), [](const auto& e) {
    return e.Parsed.Limits.Warn || e.Parsed.Limits.Crit;
  });
  const TDialectInfo& checked = CheckedDialect(check.Dialect);
  if (limits && checked.Thresholds == TThresholdUse::ChannelLimits) {
    report +=
        "  Thresholds reach the monitor as channel limits, which it takes only when it creates a "
        "channel: after changing a range, delete the channel (or the sensor) and let the next "
        "scan make it anew.\n";
  }

  report += "\nChannels per scan (keywords after the profile name)\n";
  for (const TChannelCount& count : check.Counts) {
    std::string keywords = count.Keywords;
    keywords.resize(std::max<size_t>(keywords.size(), 20), ' ');
    report += "  " + keywords + IntToStr(count.Channels) + "\n";
  }
  if (check.Line) report += "\n" + FormatParameterLine(*check.Line, checked);

  report += "\n";
  if (check.Findings.empty()) {
    return report + "No findings: the sensor reads this profile as shown above.\n";
  }
  report += "Findings: " + IntToStr(check.Findings.size()) + "\n";
  for (const TFinding& finding : check.Findings) report += "  " + FormatFinding(finding) + "\n";
  return report;
}

}  // namespace kelvarn
