#pragma once

#include <string>

#include "common/run_context.h"

namespace kelvarn {

// Reads the profile ctx.ProfilePath once: header lines set IpText, RackText, SlotText, PlcType,
// LocalTsapText, RemoteTsapText, ConnType, ProfileName and Description (the last line of a key
// wins); entry lines ("* " ...) that pass the entry tests, ScanFilter and AreaFilter fill
// ctx.Entries from slot 0, sorted by area, address and text; every other slot holds kEmptySlot.
// At most kEntrySlots entries are kept; later accepted lines are dropped. A PlcType beginning
// "S7 - " is normalised to "S7-".
// Returns false, with the table cleared and the header fields untouched, when the file is missing
// or cannot be read; the caller reports it.
bool ReadProfile(TRunContext& ctx);

// The 18-character sort key of an accepted entry line: area rank, main number, data-block address.
std::string EntrySortKey(const std::string& line);

// True when an entry line (one beginning "* ") passes the entry tests for the run's filters.
bool AcceptsEntry(const std::string& line, const std::string& scan_filter,
                  const std::string& area_filter);

}  // namespace kelvarn
