#pragma once

#include <array>
#include <cstdint>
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

// The outcome of one entry's read.
struct TEntryRead {
  bool Done = false;               // the entry was read, or given up
  bool OutOfTime = false;          // not read: the run's time budget was used up
  int Code = 0;                    // the library's result code for the entry
  std::array<uint8_t, 4> Bytes{};  // the entry's bytes when Code is 0
};

// Single when the environment variable KELVARN_SINGLE_READS is "1" (for diagnosis), else Packed.
TReadMode ReadModeFromEnvironment();

// Reads the entries and shows, for each in order: an invalid address as a read error; for an
// entry that is read, its request line, then its read error or its dump and channel. An entry of
// no known width shows nothing. Once the run's time budget is used up no exchange starts; the
// entries not read by then get a read error saying so.
void ScanEntries(TRunContext& ctx, const std::vector<TEntryAddress>& entries, TReadMode mode);

// Reads the entries as ScanEntries does, without showing anything: one outcome per entry, in
// entry order (entries that are not read keep an outcome that is not Done).
std::vector<TEntryRead> ReadEntryOutcomes(TRunContext& ctx,
                                          const std::vector<TEntryAddress>& entries,
                                          TReadMode mode);

}  // namespace kelvarn
