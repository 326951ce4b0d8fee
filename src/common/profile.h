#pragma once

#include <cstdint>
#include <string>

#include "common/entry_table.h"

namespace kelvarn {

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
};

}  // namespace kelvarn
