#pragma once

#include <array>
#include <string>

namespace kelvarn {

// Number of slots of the entry table. The run reads at most the first kEntriesRead of them.
inline constexpr int kEntrySlots = 1026;
inline constexpr int kEntriesRead = 1025;

// The text of an empty slot. It sorts after every stored entry (those begin with a digit).
inline const std::string kEmptySlot = "Z";

// The sorted entries of a profile: slots 0..n-1 hold entry texts, every other slot kEmptySlot.
using TEntryTable = std::array<std::string, kEntrySlots>;

// Sets every slot to kEmptySlot.
void ClearEntries(TEntryTable* table);

}  // namespace kelvarn
