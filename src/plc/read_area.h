#pragma once

#include <cstdint>

#include "plc/s7client.h"
#include "values/parsed_entry.h"

// One entry read on its own, with the library read of its area.
namespace kelvarn {

// Reads the entry's bytes into `buffer` (at least entry.Bytes bytes) with the one library read
// of its area: EBRead, ABRead, MBRead, DBRead with the entry's data block, or CTRead or TMRead of
// its one counter or timer. For an entry that IsRead. Returns the library's result code.
int ReadArea(TS7Client& client, const TParsedEntry& entry, uint8_t* buffer);

}  // namespace kelvarn
