#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/profile.h"
#include "common/run_context.h"

namespace kelvarn {

// The header keys, 13 characters each with their blank, in the order each line is tested
// against them.
inline constexpr std::string_view kIpKey = "IP-Addr....: ";
inline constexpr std::string_view kRackKey = "SPS-Rack...: ";
inline constexpr std::string_view kSlotKey = "SPS-Slot...: ";
inline constexpr std::string_view kTypeKey = "SPS-Type...: ";
inline constexpr std::string_view kLocalKey = "SPS-Local..: ";
inline constexpr std::string_view kRemoteKey = "SPS-Remote.: ";
inline constexpr std::string_view kConnTypeKey = "SPS-ConTyp.: ";
inline constexpr std::string_view kProfileKey = "SPS-Profile: ";
inline constexpr std::string_view kDescriptionKey = "Description: ";
inline constexpr std::array<std::string_view, 9> kHeaderKeys = {
    kIpKey,     kRackKey,     kSlotKey,    kTypeKey,       kLocalKey,
    kRemoteKey, kConnTypeKey, kProfileKey, kDescriptionKey};

// The entry tests in the order they are applied; Passed when a line passes them all.
enum class TEntryTest {
  Passed,
  DigitAfterArea,   // the 4th character is a digit (E0.1: no width letter), but for counters and
                    // timers, whose number follows the letter
  ScanFilter,       // the line does not contain the Scan= word
  AreaFilter,       // the area letter is not the one the area keyword asks for
  AreaLetter,       // the 3rd character is not E, A, M, D, Z, C or T
  ElementNumber,    // a counter or timer letter not followed by its number (Z5, T3)
  DataBlockBit,     // the line contains "DBX" and is no data-block bit DBn.DBXb.i
  DataBlockNumber,  // "* DB" not followed by a digit
  DataBlockDot,     // a data-block entry without a "." before its first ":"
};

// Reads the profile ctx.ProfilePath once (or standard input to its end, when
// ctx.ProfileFromStdin; the lines are taken the same way): header lines set IpText, RackText,
// SlotText, PlcType, LocalTsapText, RemoteTsapText, ConnType, ProfileName and Description (the last
// line of a key wins); entry lines ("* " ...) that pass the entry tests, ScanFilter and AreaFilter
// fill ctx.Entries from slot 0, sorted by area, address and text; every other slot holds
// kEmptySlot. At most kEntrySlots entries are kept; later accepted lines are dropped. A PlcType
// beginning "S7 - " is normalised to "S7-". Returns false, with the table cleared, when the file is
// missing, cannot be read, or is too large for the memory the process can have; the caller reports
// it. The header fields are untouched, but for the last case, where those of lines read before
// memory ran out may be set.
bool ReadProfile(TRunContext& ctx);

// What ReadProfile does with the lines of the profile once they are read: the header fields, the
// sorted entry table and the normalised PlcType, from `lines` in file order, with the entry
// filters of a run.
void ReadProfileLines(const std::vector<std::string>& lines, const std::string& scan_filter,
                      const std::string& area_filter, TProfile* profile);

// Why a run with these filters reads no entry line of `lines`; TNothingRead::No when it reads some.
TNothingRead WhyNothingIsRead(const std::vector<std::string>& lines, const std::string& scan_filter,
                              const std::string& area_filter);

// The 18-character sort key of an accepted entry line: area rank, main number, data-block address.
std::string EntrySortKey(const std::string& line);
// The sort key of the health entry written `ordinal`th (from 0) among the accepted ones: after
// every memory entry, in the order written.
std::string HealthSortKey(int ordinal);

// True when an entry line (one beginning "* ") passes the entry tests for the run's filters.
bool AcceptsEntry(const std::string& line, const std::string& scan_filter,
                  const std::string& area_filter);

// The first entry test an entry line fails, or Passed.
TEntryTest FailedEntryTest(const std::string& line, const std::string& scan_filter,
                           const std::string& area_filter);

}  // namespace kelvarn
