#pragma once

#include <string>
#include <vector>

#include "s7/include/drovik.h"
#include "values/decode_context.h"
#include "values/health_entry.h"
#include "values/parsed_entry.h"
#include "values/reading.h"

// The readings of the health entries (`CPU.State: ...`), from the system status lists the run
// reads for them: each list once per scan however many entries need it.
namespace kelvarn {

// The lists a run's health entries need, each once, in the order the entries first need them.
std::vector<THealthList> HealthListsNeeded(const std::vector<TParsedEntry>& entries);

// The list jobs of one scan over buffers of their own, for Cli_ReadJobsAndLists; after the call,
// each list's block (or the library's result for it).
class THealthLists {
 public:
  explicit THealthLists(const std::vector<THealthList>& lists);

  DrovikListJob* Jobs() { return jobs_.data(); }
  int Count() const { return static_cast<int>(jobs_.size()); }
  bool Empty() const { return jobs_.empty(); }
  // Marks every list as failed with `code` (not read: the budget or the connection was gone).
  void FailAll(int code);
  // The block of a list and the library's result for it; 0 and the block when it came.
  int Result(const THealthList& list) const;
  std::string_view Block(const THealthList& list) const;

 private:
  int Find(const THealthList& list) const;

  std::vector<THealthList> lists_;
  std::vector<std::string> buffers_;
  std::vector<DrovikListJob> jobs_;
};

// The reading of one health entry from the lists read for it and the run's context (the
// controller clock read at the run's start, the host's time of day beside it). A list the
// controller does not give is ListRefused; one that holds no record the entry can read is
// ListMalformed; the value is a code, a number or a text by the entry's kind, and Detail holds
// the text beside a number ("RUN; last transition: ...").
TReading HealthReading(const TParsedEntry& entry, const THealthLists& lists,
                       const TDecodeContext& context);

}  // namespace kelvarn
