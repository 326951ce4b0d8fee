#include "profile/read_profile.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/area.h"
#include "common/data_block_bit.h"
#include "common/text.h"
#include "profile/sort_entries.h"
#include "values/health_entry.h"

namespace kelvarn {
namespace {

constexpr std::string_view kDigits = "1234567890";
constexpr int kKeyLength = 18;
constexpr int kStoredLineLength = 999;

// The 1-based character `position` of `line`, or '\0' past its end.
char CharAt(const std::string& line, size_t position) {
  return position <= line.size() ? line[position - 1] : '\0';
}

bool IsOneOf(char c, std::string_view set) { return c != '\0' && set.find(c) != set.npos; }

bool IsDataBlockEntry(const std::string& line) { return line.starts_with("* DB"); }

// A data-block bit written DBn.DBXb.i; every other line holding "DBX" is dropped.
bool IsDataBlockBitEntry(const std::string& line) {
  return DataBlockBitShape(EntryLineAddress(line)) == TDataBlockBitShape::Valid;
}

// The last 8 characters of "00000000" followed by `number`.
std::string EightDigits(const std::string& number) {
  const std::string padded = "00000000" + number;
  return padded.substr(padded.size() - 8);
}

// The first part of an entry's sort key. Only accepted lines are keyed; any other letter sorts
// with the last area.
std::string_view AreaRank(char letter) {
  const TArea* area = FindArea(letter);
  return area != nullptr ? area->SortRank : std::end(kAreas)[-1].SortRank;
}

// Sets `field` to the value of a header line when the line begins with `key`.
void TakeHeader(const std::string& line, std::string_view key, std::string* field) {
  if (line.starts_with(key)) *field = Copy(line, static_cast<int>(key.size()) + 1);
}

void TakeHeaders(const std::string& line, TProfile& profile) {
  TakeHeader(line, kIpKey, &profile.IpText);
  TakeHeader(line, kRackKey, &profile.RackText);
  TakeHeader(line, kSlotKey, &profile.SlotText);
  TakeHeader(line, kTypeKey, &profile.PlcType);
  TakeHeader(line, kLocalKey, &profile.LocalTsapText);
  TakeHeader(line, kRemoteKey, &profile.RemoteTsapText);
  if (line.starts_with(kConnTypeKey)) {
    // Only the first character of the value counts: P, O or S give 1, 2, 3, anything else 0.
    profile.ConnType = static_cast<uint16_t>(Pos(std::string(1, CharAt(line, 14)), "POS"));
  }
  TakeHeader(line, kProfileKey, &profile.ProfileName);
  TakeHeader(line, kDescriptionKey, &profile.Description);
}

void NormalisePlcType(std::string* plc_type) {
  if (plc_type->starts_with("S7 - ")) *plc_type = "S7-" + plc_type->substr(5);
}

// A health entry line: "* CPU.<word>:", the word one of the table's. Other lines beginning
// "* CPU" stay what they were (no counter's number after the C: dropped).
bool IsHealthEntryLine(const std::string& line) {
  const int colon = Pos(":", line);
  return colon > 0 && FindHealthEntry(Trim(line.substr(2, colon - 3))) != nullptr;
}

// Health entries sort after every memory entry, in the order written.
constexpr std::string_view kHealthSortRank = "70";

}  // namespace

TEntryTest FailedEntryTest(const std::string& line, const std::string& scan_filter,
                           const std::string& area_filter) {
  if (IsHealthEntryLine(line)) {
    if (scan_filter != "All" && !Contains(line, scan_filter)) return TEntryTest::ScanFilter;
    if (!area_filter.empty() && area_filter != kHealthAreaFilter) return TEntryTest::AreaFilter;
    return TEntryTest::Passed;
  }
  const TArea* area = FindArea(CharAt(line, 3));
  const bool numbered = area != nullptr && area->Numbered;
  // A counter's or timer's number follows its letter; the areas of bytes need a width letter.
  if (!numbered && IsOneOf(CharAt(line, 4), kDigits)) return TEntryTest::DigitAfterArea;
  if (scan_filter != "All" && !Contains(line, scan_filter)) return TEntryTest::ScanFilter;
  // The filter names an area by its first letter: counters written C pass the filter of Z. The
  // filter of the health entries passes no memory entry.
  const char letter = area != nullptr ? area->Letter : CharAt(line, 3);
  if (!area_filter.empty() && (area_filter.size() != 1 || area_filter[0] != letter)) {
    return TEntryTest::AreaFilter;
  }
  if (area == nullptr) return TEntryTest::AreaLetter;
  if (numbered && !IsOneOf(CharAt(line, 4), kDigits) &&
      !(CharAt(line, 4) == '-' && IsOneOf(CharAt(line, 5), kDigits))) {
    return TEntryTest::ElementNumber;
  }
  if (Contains(line, "DBX") && !IsDataBlockBitEntry(line)) return TEntryTest::DataBlockBit;
  if (IsDataBlockEntry(line)) {
    if (!IsOneOf(CharAt(line, 5), kDigits)) return TEntryTest::DataBlockNumber;
    const int colon = Pos(":", line);
    if (colon == 0 || !Contains(std::string_view(line).substr(0, colon), ".")) {
      return TEntryTest::DataBlockDot;
    }
  }
  return TEntryTest::Passed;
}

bool AcceptsEntry(const std::string& line, const std::string& scan_filter,
                  const std::string& area_filter) {
  return FailedEntryTest(line, scan_filter, area_filter) == TEntryTest::Passed;
}

std::string EntrySortKey(const std::string& line) {
  // The number follows the width letter, or a counter's or timer's letter itself.
  const TArea* area = FindArea(CharAt(line, 3));
  const std::string after_area = Copy(line, area != nullptr && area->Numbered ? 4 : 5);
  const int colon = Pos(":", after_area);
  std::string address = colon > 0 ? after_area.substr(0, colon - 1) : std::string();
  const int dot = Pos(".", address);
  if (dot > 0) address.resize(dot - 1);

  std::string block_address;
  if (IsDataBlockEntry(line)) {
    const int line_colon = Pos(":", line);
    const std::string target = line_colon > 0 ? line.substr(0, line_colon - 1) : line;
    // Skip ".DB" and the width letter after it: DB10.DBW4 gives 4.
    const int db = Pos(".DB", target);
    block_address = db > 0 ? Copy(target, db + 4) : Copy(target, 4);
    // A bit sorts by the byte that holds it, as the bits of the other areas do by their main
    // number: DB1.DBX10.3 with DB1.DBB10.
    if (IsDataBlockBitEntry(line)) block_address.resize(block_address.find('.'));
  }
  return std::string(AreaRank(CharAt(line, 3))) + EightDigits(address) + EightDigits(block_address);
}

std::string HealthSortKey(int ordinal) {
  return std::string(kHealthSortRank) + EightDigits(IntToStr(ordinal)) + "00000000";
}

TNothingRead WhyNothingIsRead(const std::vector<std::string>& lines, const std::string& scan_filter,
                              const std::string& area_filter) {
  auto any = [&](const std::string& scan, const std::string& area) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with("* ") && AcceptsEntry(line, scan, area);
    });
  };
  if (any(scan_filter, area_filter)) return TNothingRead::No;
  if (scan_filter.empty()) return TNothingRead::NoScanKeyword;
  if (!any("All", "")) return TNothingRead::NoEntries;
  if (!any(scan_filter, "")) return TNothingRead::ScanMatchesNone;
  return TNothingRead::AreaLeavesNone;
}

bool ReadProfile(TRunContext& ctx) {
  ClearEntries(&ctx.Entries);
  try {
    std::vector<std::string> lines;
    const TReadResult read = ctx.ProfileFromStdin ? ctx.Os->ReadStdinLines(&lines)
                                                  : ctx.Os->ReadLines(ctx.ProfilePath, &lines);
    if (read != TReadResult::Ok) return false;
    ReadProfileLines(lines, ctx.ScanFilter, ctx.AreaFilter, &ctx);
  } catch (const std::bad_alloc&) {
    // A profile larger than the memory the process can have is as unreadable as a locked one:
    // the run reports it in its document instead of ending without one.
    ClearEntries(&ctx.Entries);
    return false;
  } catch (const std::length_error&) {
    ClearEntries(&ctx.Entries);
    return false;
  }
  return true;
}

void ReadProfileLines(const std::vector<std::string>& lines, const std::string& scan_filter,
                      const std::string& area_filter, TProfile* profile) {
  ClearEntries(&profile->Entries);
  int count = 0;
  int health_count = 0;
  for (const std::string& line : lines) {
    TakeHeaders(line, *profile);
    if (!line.starts_with("* ") || !AcceptsEntry(line, scan_filter, area_filter)) continue;
    // The table has a fixed number of slots; entries beyond it are dropped.
    if (count >= kEntrySlots) continue;
    const std::string key =
        IsHealthEntryLine(line) ? HealthSortKey(health_count++) : EntrySortKey(line);
    profile->Entries[count++] = key + Copy(line, 3, kStoredLineLength);
  }

  // Why nothing is read is looked for only when nothing is: the loop has told whether anything is.
  profile->NothingRead =
      count > 0 ? TNothingRead::No : WhyNothingIsRead(lines, scan_filter, area_filter);
  SortEntries(profile->Entries, kEntrySlots - 1);
  for (std::string& slot : profile->Entries) {
    if (slot != kEmptySlot) slot = Copy(slot, kKeyLength + 1);
  }
  NormalisePlcType(&profile->PlcType);
}

}  // namespace kelvarn
