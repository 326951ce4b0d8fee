#pragma once

#include <vector>

#include "common/run_budget.h"
#include "plc/health_reading.h"
#include "plc/s7client.h"
#include "values/decode_context.h"
#include "values/parsed_entry.h"
#include "values/reading.h"

// Reading the entries of a run from the connected controller: one reading per entry. The
// readings are the same in both modes; only the wire differs.
namespace kelvarn {

enum class TReadMode {
  Packed,  // as few requests as the negotiated PDU allows (the scan plan)
  Single,  // one library read per entry
};

// Reads one entry on its own (TReadMode::Single) and decodes it in the run's context (the clock
// its ages are told against), unless the run's time budget is used up: then the reading is
// OutOfTime and nothing is sent. For an entry that IsRead.
TReading ReadSingleEntry(TS7Client& client, const TRunBudget& budget, const TParsedEntry& entry,
                         const TDecodeContext& context);

// Reads and decodes the entries that are read (TParsedEntry::IsRead), packed, in the run's
// context: one reading per entry, in entry order (the others keep an empty reading).
//
// The entries go by the scan plan, whose requests go out in windows of as many as the
// controller keeps in flight at once, their answers taken in plan order whatever order they
// arrive in. What packing does when the controller does not answer as asked:
// - an item that fails and covers several entries, or travelled with other items, is read again
//   entry by entry, each entry getting the answer of its own read;
// - a request of several items that the controller refuses (the connection stands) is planned
//   again, with the rest, in requests of at most half as many items, and so on; a refused
//   request of one item turns the rest of the run to one entry per request;
// - a request of several entries (or one sent beside others) that breaks the connection is
//   followed by a new connection (with the same parameters, once per run, within the budget)
//   and one entry per request from then on, that request's entries included. When the
//   connection cannot be made again, the first entry not answered takes the failure and the
//   later ones say that connecting again failed. After a broken connection that stands (the
//   entry's own read broke it), the first entry not answered that the library would send for
//   takes the failure.
// Once the run's time budget is used up no exchange starts; the entries not read by then are
// OutOfTime.
std::vector<TReading> ReadEntryReadings(TS7Client& client, const TRunBudget& budget,
                                        const std::vector<TParsedEntry>& entries,
                                        const TDecodeContext& context);

// ReadEntryReadings, and the readings of the health entries beside them: the lists the health
// entries need go out once each, in the first window of read jobs (alone when no window goes
// out), and each health entry gets its reading from them (OutOfTime when the budget was used up
// before they went out).
std::vector<TReading> ReadEntryAndHealthReadings(TS7Client& client, const TRunBudget& budget,
                                                 const std::vector<TParsedEntry>& entries,
                                                 const TDecodeContext& context);

// Reads the lists alone, in one window (one reading for each diagnosis read mode); false, sending
// nothing, when the budget is used up.
bool ReadHealthLists(TS7Client& client, const TRunBudget& budget, THealthLists* lists);

// The readings of the health entries of `entries` from the lists (the others keep an empty
// reading): a shape error as the entry's error, OutOfTime for an entry with lists when they were
// not read.
std::vector<TReading> HealthReadings(const TRunBudget& budget,
                                     const std::vector<TParsedEntry>& entries,
                                     const THealthLists& lists, bool lists_read,
                                     const TDecodeContext& context);

}  // namespace kelvarn
