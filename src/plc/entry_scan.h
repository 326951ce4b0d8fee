#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/run_context.h"
#include "plc/entry_address.h"

// Reading the entries of a run from the connected controller: one outcome per entry. The
// outcomes are the same in both modes; only the wire differs.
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

// Reads one entry on its own (TReadMode::Single), unless the run's time budget is used up; then
// the outcome is OutOfTime and nothing is sent. For an entry that IsRead.
TEntryRead ReadSingleEntry(TRunContext& ctx, const TEntryAddress& entry);

// Reads the entries that are read (TEntryAddress::IsRead) in the given mode: one outcome per
// entry, in entry order (the others keep an outcome that is not Done). Packed, entries go by the
// scan plan, whose requests go out in windows of as many as the controller keeps in flight at
// once, their answers taken in plan order whatever order they arrive in; a range whose item fails
// is read again entry by entry, a controller that refuses a request of several items is read one
// entry per request from then on, and a request of several entries (or one sent beside others)
// that breaks the connection is followed by a new connection (with the same parameters,
// once per run, within the budget) and one entry per request from then on, that request's
// entries included. After a broken connection that stands, the first entry not answered that the
// library would send for takes the failure. Once the run's time budget is used up no exchange
// starts; the entries not read by then are OutOfTime.
std::vector<TEntryRead> ReadEntryOutcomes(TRunContext& ctx,
                                          const std::vector<TEntryAddress>& entries,
                                          TReadMode mode);

}  // namespace kelvarn
