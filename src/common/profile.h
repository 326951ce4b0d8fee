#pragma once

#include <cstdint>
#include <string>

#include "common/entry_table.h"

namespace kelvarn {

// Why a run reads no entry at all, when it reads none.
enum class TNothingRead {
  No,               // it reads entries
  NoScanKeyword,    // the parameter line has no Scan= keyword
  NoEntries,        // the profile holds no entry line the sensor accepts
  ScanMatchesNone,  // no entry line holds the Scan= word
  AreaLeavesNone,   // the entry lines with the Scan= word lie outside the area keyword's area
};

// What a profile file says, as the profile reader (profile/read_profile.h) takes it: the header
// values, empty until read, and the sorted entry table. A run holds it as part of its record; the
// profile checker holds it alone.
struct TProfile {
  std::string IpText;
  std::string RackText;
  std::string SlotText;
  std::string PlcType;
  std::string LocalTsapText;
  std::string RemoteTsapText;
  std::string ProfileName;
  std::string Description;
  uint16_t ConnType = 1;
  TEntryTable Entries;
  // Why the filters the profile was read with leave no entry, when they leave none.
  TNothingRead NothingRead = TNothingRead::No;
};

}  // namespace kelvarn
