#pragma once

#include "common/entry_table.h"

namespace kelvarn {

// Byte-wise order of two slot texts: bytes compare as unsigned 8-bit codes, no locale, and a text
// that is the beginning of another sorts first.
bool SortsBefore(const std::string& a, const std::string& b);

// Sorts slots 0 to `last` (inclusive) of the table into ascending SortsBefore order in place,
// with a Shell sort whose gaps are last/2, last/4, ..., 1. Equal texts are never exchanged.
// `last` is clamped to the table; the profile reader passes kEntrySlots - 1 so that every slot,
// the empty ones included, takes part.
void SortEntries(TEntryTable& table, int last);

}  // namespace kelvarn
