#include "common/entry_table.h"

namespace kelvarn {

void ClearEntries(TEntryTable* table) { table->fill(kEmptySlot); }

}  // namespace kelvarn
