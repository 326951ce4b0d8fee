#pragma once

#include <cstdint>

#include "common/run_budget.h"
#include "plc/s7client.h"

// The run's time budget as the library's deadline, over the exchanges that have no budget check
// of their own between their waits: the connect (the TCP connect, the connection request, the
// setup), a new connection after a break, and the clock read.
namespace kelvarn {

// While it stands, no wait of `client` lasts past the end of `budget`, and a step that finds the
// end passed fails at once with its timeout code, sending nothing. It lifts the limit when it
// goes, so that the reads keep their own timeouts.
class TBudgetDeadline {
 public:
  TBudgetDeadline(TS7Client& client, const TRunBudget& budget) : client_(client) {
    client_.SetDeadline(static_cast<int32_t>(budget.Remaining().count()));
  }
  ~TBudgetDeadline() { client_.SetDeadline(-1); }
  TBudgetDeadline(const TBudgetDeadline&) = delete;
  TBudgetDeadline& operator=(const TBudgetDeadline&) = delete;

 private:
  TS7Client& client_;
};

}  // namespace kelvarn
