#include "plc/entry_scan.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/area.h"
#include "plc/read_area.h"
#include "plc/run_budget.h"
#include "plc/s7client.h"
#include "plc/scan_plan.h"

namespace kelvarn {
namespace {

// Reads one entry on its own, unless the budget is used up.
void ReadSingle(TRunContext& ctx, const TEntryAddress& entry, TEntryRead* read) {
  read->Done = true;
  if (BudgetUsedUp(ctx)) {
    read->OutOfTime = true;
    return;
  }
  read->Code = ReadArea(*ctx.Client, entry, read->Bytes.data());
}

// The answers to a window of requests sent at once: as many as the controller lets the connection
// keep in flight.
struct TWindow {
  size_t First = 0;                               // plan index of its first request
  std::vector<std::vector<std::string>> Buffers;  // per request, per range
  std::vector<std::vector<DrovikReadItem>> Items;
  std::vector<int> Results;  // per request: the result of its job
  bool WasConnected = false;
  bool ConnectedAfter = true;

  bool Holds(size_t index) const { return index >= First && index < First + Results.size(); }
};

// Reads the entries by the scan plan, as far as the connection and the budget allow. Requests go
// out in windows of the controller's parallel jobs, and their answers are taken in plan order,
// so that what a run shows does not depend on the order the controller answers in.
class TPackedReader {
 public:
  TPackedReader(TRunContext& ctx, const std::vector<TEntryAddress>& entries,
                std::vector<TEntryRead>& reads)
      : ctx_(ctx), entries_(entries), reads_(reads) {}

  void Run() {
    const TScanPlan plan = PlanScan(entries_, ctx_.Client->PduWorking());
    const size_t parallel_jobs = static_cast<size_t>(ctx_.Client->ParallelJobs());
    for (size_t i = 0; i < plan.Requests.size(); ++i) {
      if (broken_code_ != 0) break;
      // An answer in hand is taken even when the budget ran out while it travelled.
      const bool answered = !singles_ && window_.Holds(i);
      if (!answered && BudgetUsedUp(ctx_)) break;
      if (singles_) {
        ReadEachEntry(plan.Requests[i]);
        continue;
      }
      if (!answered) SendWindow(plan, i, parallel_jobs);
      TakeAnswer(plan.Requests[i], i);
    }
    // Entries no read item can name travel on their own, each getting the library's own answer:
    // it refuses them before sending anything, so they get it after a broken connection too.
    for (int index : plan.SingleReads) ReadSingle(ctx_, entries_[index], &reads_[index]);
    Finish();
  }

 private:
  void ReadEachEntry(const TPlanRequest& request) {
    for (const TPlanRange& range : request.Ranges) {
      for (int index : range.Entries) ReadSingle(ctx_, entries_[index], &reads_[index]);
    }
  }

  // Sends the requests from plan index `first` on, as many as the controller keeps in flight,
  // and waits for all their answers. A window of one request is one Cli_ReadItems call, so that a
  // controller that grants one job is read as it always was.
  void SendWindow(const TScanPlan& plan, size_t first, size_t parallel_jobs) {
    const size_t count = std::min(parallel_jobs, plan.Requests.size() - first);
    window_ = TWindow{};
    window_.First = first;
    window_.Buffers.resize(count);
    window_.Items.resize(count);
    window_.Results.assign(count, 0);
    for (size_t k = 0; k < count; ++k) {
      PrepareItems(plan.Requests[first + k], &window_.Buffers[k], &window_.Items[k]);
    }
    // A connection lost before the window (e.g. by the clock read) is no failure of its own.
    window_.WasConnected = ctx_.Client->Connected();
    if (count == 1) {
      window_.Results[0] = ctx_.Client->ReadItems(window_.Items[0].data(),
                                                  static_cast<int32_t>(window_.Items[0].size()));
    } else {
      std::vector<DrovikReadJob> jobs(count);
      for (size_t k = 0; k < count; ++k) {
        jobs[k] = DrovikReadJob{window_.Items[k].data(),
                                static_cast<int32_t>(window_.Items[k].size()), 0};
      }
      ctx_.Client->ReadJobs(jobs.data(), static_cast<int32_t>(count));
      for (size_t k = 0; k < count; ++k) window_.Results[k] = jobs[k].Result;
    }
    const bool any_failed = std::any_of(window_.Results.begin(), window_.Results.end(),
                                        [](int code) { return code != 0; });
    window_.ConnectedAfter = !any_failed || ctx_.Client->Connected();
  }

  static void PrepareItems(const TPlanRequest& request, std::vector<std::string>* buffers,
                           std::vector<DrovikReadItem>* items) {
    buffers->resize(request.Ranges.size());
    items->resize(request.Ranges.size());
    for (size_t i = 0; i < items->size(); ++i) {
      const TPlanRange& range = request.Ranges[i];
      (*buffers)[i].assign(static_cast<size_t>(range.Size), '\0');
      (*items)[i] = DrovikReadItem{FindArea(range.Area)->LibraryArea,
                                   range.Area == 'D' ? range.DbNumber : 0,
                                   range.Start,
                                   range.Size,
                                   (*buffers)[i].data(),
                                   0};
    }
  }

  // Takes the answer to the request at plan index `index` from the window.
  void TakeAnswer(const TPlanRequest& request, size_t index) {
    const size_t k = index - window_.First;
    const int code = window_.Results[k];
    if (code == 0) {
      for (size_t i = 0; i < request.Ranges.size(); ++i) {
        TakeItem(request.Ranges[i], window_.Items[k][i], window_.Buffers[k][i]);
      }
      return;
    }
    if (!window_.ConnectedAfter) {
      // A request of several entries, or one that travelled beside others, that broke the
      // connection (a malformed or oversized reply, a timeout, a close) says nothing about its
      // entries: controllers of other makes fail this way on requests that one read per entry
      // never sends. Connect again and read one entry per request from here on, this request's
      // entries first. A request of one entry that travelled alone is that entry's own read,
      // and its failure stands.
      const bool own_read = window_.Results.size() == 1 && EntriesOf(request) == 1;
      if (window_.WasConnected && !own_read && Reconnect()) {
        singles_ = true;
        ReadEachEntry(request);
        return;
      }
      broken_code_ = code;
      return;
    }
    // The controller refused a request of several items while the connection stands: from
    // here on every entry travels on its own, which any controller answers.
    singles_ = true;
    ReadEachEntry(request);
  }

  static size_t EntriesOf(const TPlanRequest& request) {
    size_t count = 0;
    for (const TPlanRange& range : request.Ranges) count += range.Entries.size();
    return count;
  }

  // Connects again with the parameters of the run's connection (the library keeps them), once
  // per run and only within the run's time budget. True when connected.
  bool Reconnect() {
    if (reconnected_ || BudgetUsedUp(ctx_)) return false;
    reconnected_ = true;
    return ctx_.Client->Connect() == 0 && ctx_.Client->Connected();
  }

  void TakeItem(const TPlanRange& range, const DrovikReadItem& item, const std::string& bytes) {
    if (item.Result != 0 && range.Entries.size() > 1) {
      // The range may have failed only for bytes between its entries: each entry gets the
      // answer of its own read.
      for (int index : range.Entries) ReadSingle(ctx_, entries_[index], &reads_[index]);
      return;
    }
    for (int index : range.Entries) {
      const TEntryAddress& entry = entries_[index];
      TEntryRead& read = reads_[index];
      read.Done = true;
      read.Code = item.Result;
      if (item.Result == 0) {
        std::memcpy(read.Bytes.data(), bytes.data() + (entry.Start - range.Start),
                    static_cast<size_t>(entry.Bytes()));
      }
    }
  }

  // Entries not answered after a broken connection or once the budget is used up, in entry
  // order. After a broken connection the first of them takes the failure, as it would have been
  // the entry in flight; every later one is read on its own, which the library answers at once as
  // a read on a closed connection.
  void Finish() {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].IsRead() || reads_[i].Done) continue;
      if (broken_code_ != 0 && !broken_shown_) {
        reads_[i].Done = true;
        reads_[i].Code = broken_code_;
        broken_shown_ = true;
        continue;
      }
      ReadSingle(ctx_, entries_[i], &reads_[i]);
    }
  }

  TRunContext& ctx_;
  const std::vector<TEntryAddress>& entries_;
  std::vector<TEntryRead>& reads_;
  TWindow window_;
  bool singles_ = false;
  bool reconnected_ = false;
  int broken_code_ = 0;
  bool broken_shown_ = false;
};

}  // namespace

TReadMode ReadModeFromEnvironment() {
  const char* value = std::getenv("KELVARN_SINGLE_READS");
  return value != nullptr && std::string(value) == "1" ? TReadMode::Single : TReadMode::Packed;
}

TEntryRead ReadSingleEntry(TRunContext& ctx, const TEntryAddress& entry) {
  TEntryRead read;
  ReadSingle(ctx, entry, &read);
  return read;
}

std::vector<TEntryRead> ReadEntryOutcomes(TRunContext& ctx,
                                          const std::vector<TEntryAddress>& entries,
                                          TReadMode mode) {
  std::vector<TEntryRead> reads(entries.size());
  if (mode == TReadMode::Single) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].IsRead()) ReadSingle(ctx, entries[i], &reads[i]);
    }
  } else {
    TPackedReader(ctx, entries, reads).Run();
  }
  return reads;
}

}  // namespace kelvarn
