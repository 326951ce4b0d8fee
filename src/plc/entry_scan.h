#pragma once

#include <vector>

#include "common/run_context.h"
#include "plc/entry_address.h"

// Reading all entries of a run from the connected controller and showing each one's result, in
// entry order. The document and the trace are the same in both modes; only the wire differs.
namespace kelvarn {

enum class TReadMode {
  Packed,  // as few requests as the negotiated PDU allows (the scan plan)
  Single,  // one library read per entry
};

// Single when the environment variable KELVARN_SINGLE_READS is "1" (for diagnosis), else Packed.
TReadMode ReadModeFromEnvironment();

// Reads the entries and shows, for each in order: an invalid address as a read error; for an
// entry that is read, its request line, then its read error or its dump and channel. An entry of
// no known width shows nothing. Once the run's time budget is used up no exchange starts; the
// entries not read by then get a read error saying so.
void ScanEntries(TRunContext& ctx, const std::vector<TEntryAddress>& entries, TReadMode mode);

}  // namespace kelvarn
