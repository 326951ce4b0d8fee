#include "plc/entry_scan.h"

#include <algorithm>
#include <string>

#include "common/area.h"
#include "plc/budget_deadline.h"
#include "plc/health_reading.h"
#include "plc/read_area.h"
#include "plc/scan_plan.h"
#include "values/decode.h"

namespace kelvarn {
namespace {

TReading FailedReading(TReadingError error, int code = 0) {
  TReading reading;
  reading.Error = error;
  reading.Code = code;
  return reading;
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

// How the packed reader goes on, after what the controller answered so far.
enum class TFallback {
  Packed,          // requests of several items, as the plan packs them
  AfterRefusal,    // one entry per request: the controller refused a request of one item
  AfterReconnect,  // one entry per request on a new connection: a request broke the old one
  Broken,          // the connection broke for good: the entries left get its failure
};

// What became of a request's answer.
enum class TTaken {
  Done,    // its entries have their readings, or the fallback took them over
  Replan,  // a request of several items was refused: plan the rest again, with fewer items
};

size_t EntriesOf(const TPlanRequest& request) {
  size_t count = 0;
  for (const TPlanRange& range : request.Ranges) count += range.Entries.size();
  return count;
}

// Reads the entries by the scan plan, as far as the connection and the budget allow. Requests go
// out in windows of the controller's parallel jobs, and their answers are taken in plan order,
// so that what a run shows does not depend on the order the controller answers in.
class TPackedReader {
 public:
  TPackedReader(TS7Client& client, const TRunBudget& budget, const TDecodeContext& context,
                const std::vector<TParsedEntry>& entries, std::vector<TReading>& readings,
                THealthLists* lists)
      : lists_(lists),
        client_(client),
        budget_(budget),
        context_(context),
        entries_(entries),
        readings_(readings),
        done_(entries.size(), false) {}

  void Run() {
    for (;;) {
      const TScanPlan plan = PlanScan(entries_, Unread(), client_.PduWorking(), item_cap_);
      if (ReadRequests(plan) == TTaken::Replan) continue;
      // Entries no read item can name travel on their own, each getting the library's own
      // answer: it refuses them before sending anything, so they get it after a broken
      // connection too.
      for (int index : plan.SingleReads) ReadAlone(index);
      break;
    }
    Finish();
  }

  // The lists went out in the first window; still in hand when no window went out.
  THealthLists* lists_;

 private:
  std::vector<int> Unread() const {
    std::vector<int> unread;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].IsRead() && !done_[i]) unread.push_back(static_cast<int>(i));
    }
    return unread;
  }

  TTaken ReadRequests(const TScanPlan& plan) {
    window_ = TWindow{};
    const size_t parallel_jobs = static_cast<size_t>(client_.ParallelJobs());
    for (size_t i = 0; i < plan.Requests.size(); ++i) {
      if (state_ == TFallback::Broken) break;
      // An answer in hand is taken even when the budget ran out while it travelled.
      const bool answered = state_ == TFallback::Packed && window_.Holds(i);
      if (!answered && budget_.UsedUp()) break;
      if (state_ != TFallback::Packed) {
        ReadEachEntry(plan.Requests[i]);
        continue;
      }
      if (!answered) SendWindow(plan, i, parallel_jobs);
      if (TakeAnswer(plan.Requests[i], i) == TTaken::Replan) return TTaken::Replan;
    }
    return TTaken::Done;
  }

  void ReadEachEntry(const TPlanRequest& request) {
    for (const TPlanRange& range : request.Ranges) {
      for (int index : range.Entries) ReadAlone(index);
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
    window_.WasConnected = client_.Connected();
    if (lists_ != nullptr && !lists_->Empty()) {
      // The lists travel in the first window, beside the read jobs: no round trip of their own.
      std::vector<DrovikReadJob> jobs(count);
      for (size_t k = 0; k < count; ++k) {
        jobs[k] = DrovikReadJob{window_.Items[k].data(),
                                static_cast<int32_t>(window_.Items[k].size()), 0};
      }
      client_.ReadJobsAndLists(jobs.data(), static_cast<int32_t>(count), lists_->Jobs(),
                               lists_->Count());
      for (size_t k = 0; k < count; ++k) window_.Results[k] = jobs[k].Result;
      lists_ = nullptr;
    } else if (count == 1) {
      window_.Results[0] =
          client_.ReadItems(window_.Items[0].data(), static_cast<int32_t>(window_.Items[0].size()));
    } else {
      std::vector<DrovikReadJob> jobs(count);
      for (size_t k = 0; k < count; ++k) {
        jobs[k] = DrovikReadJob{window_.Items[k].data(),
                                static_cast<int32_t>(window_.Items[k].size()), 0};
      }
      client_.ReadJobs(jobs.data(), static_cast<int32_t>(count));
      for (size_t k = 0; k < count; ++k) window_.Results[k] = jobs[k].Result;
    }
    const bool any_failed = std::any_of(window_.Results.begin(), window_.Results.end(),
                                        [](int code) { return code != 0; });
    window_.ConnectedAfter = !any_failed || client_.Connected();
  }

  static void PrepareItems(const TPlanRequest& request, std::vector<std::string>* buffers,
                           std::vector<DrovikReadItem>* items) {
    buffers->resize(request.Ranges.size());
    items->resize(request.Ranges.size());
    for (size_t i = 0; i < items->size(); ++i) {
      const TPlanRange& range = request.Ranges[i];
      const int library_area = FindArea(range.Area)->LibraryArea;
      (*buffers)[i].assign(static_cast<size_t>(DataBytes(range)), '\0');
      (*items)[i] = DrovikReadItem{library_area,         range.Area == 'D' ? range.DbNumber : 0,
                                   range.Start,          range.Size,
                                   (*buffers)[i].data(), 0};
    }
  }

  // Takes the answer to the request at plan index `index` from the window.
  TTaken TakeAnswer(const TPlanRequest& request, size_t index) {
    const size_t k = index - window_.First;
    const int code = window_.Results[k];
    if (code == 0) {
      const bool several_items = request.Ranges.size() > 1;
      for (size_t i = 0; i < request.Ranges.size(); ++i) {
        TakeItem(request.Ranges[i], window_.Items[k][i], window_.Buffers[k][i], several_items);
      }
      return TTaken::Done;
    }
    return Fall(request, code);
  }

  // The one place where the reader changes its course: after the request failed as a whole.
  TTaken Fall(const TPlanRequest& request, int code) {
    if (window_.ConnectedAfter) {
      // The controller refused the request while the connection stands. Several items: some
      // devices take no more than a few in one request, so the rest goes out in requests of at
      // most half as many. One item: from here on every entry travels on its own, which any
      // controller answers.
      if (request.Ranges.size() > 1) {
        item_cap_ = static_cast<int>(request.Ranges.size() / 2);
        return TTaken::Replan;
      }
      state_ = TFallback::AfterRefusal;
      ReadEachEntry(request);
      return TTaken::Done;
    }
    // A request of several entries, or one that travelled beside others, that broke the
    // connection (a malformed or oversized reply, a timeout, a close) says nothing about its
    // entries: controllers of other makes fail this way on requests that one read per entry
    // never sends. Connect again and read one entry per request from here on, this request's
    // entries first. A request of one entry that travelled alone is that entry's own read, and
    // its failure stands.
    const bool own_read = window_.Results.size() == 1 && EntriesOf(request) == 1;
    // Reading on after a reconnect leaves the packed course for good: it is tried once a run.
    if (window_.WasConnected && !own_read && !budget_.UsedUp()) {
      // Each exchange of the new connection (connect, connection request, setup) waits only as
      // long as the run's budget has left.
      const int reconnect = [&] {
        const TBudgetDeadline deadline(client_, budget_);
        return client_.Connect();
      }();
      if (reconnect == 0 && client_.Connected()) {
        state_ = TFallback::AfterReconnect;
        ReadEachEntry(request);
        return TTaken::Done;
      }
      reconnect_failure_ = reconnect != 0 ? reconnect : code;
    }
    state_ = TFallback::Broken;
    broken_code_ = code;
    return TTaken::Done;
  }

  void TakeItem(const TPlanRange& range, const DrovikReadItem& item, const std::string& bytes,
                bool several_items) {
    if (item.Result != 0 && (range.Entries.size() > 1 || several_items)) {
      // The item may have failed only for bytes between its entries, or only for travelling
      // with other items: each entry gets the answer of its own read.
      for (int index : range.Entries) ReadAlone(index);
      return;
    }
    for (int index : range.Entries) {
      const TParsedEntry& entry = entries_[index];
      done_[index] = true;
      if (item.Result != 0) {
        readings_[index] = FailedReading(TReadingError::Library, item.Result);
        continue;
      }
      const int32_t offset = (entry.Start - range.Start) * ElementBytes(*FindArea(entry.Area));
      const auto* first = reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
      readings_[index] = DecodeReading(entry, {first, static_cast<size_t>(entry.Bytes)}, context_);
    }
  }

  void ReadAlone(int index) {
    done_[index] = true;
    readings_[index] = ReadSingleEntry(client_, budget_, entries_[index], context_);
  }

  // Entries not answered after a broken connection or once the budget is used up, in entry
  // order. After a broken connection the first of them takes the failure, as it would have been
  // the entry in flight. When connecting again failed, the later ones say so; otherwise each is
  // read on its own, which the library answers at once as a read on a closed connection (or
  // the budget, once used up, answers for it).
  void Finish() {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].IsRead() || done_[i]) continue;
      if (state_ == TFallback::Broken && !broken_shown_) {
        done_[i] = true;
        readings_[i] = FailedReading(TReadingError::Library, broken_code_);
        broken_shown_ = true;
        continue;
      }
      if (state_ == TFallback::Broken && reconnect_failure_ != 0) {
        done_[i] = true;
        readings_[i] = FailedReading(TReadingError::ReconnectFailed, reconnect_failure_);
        continue;
      }
      ReadAlone(static_cast<int>(i));
    }
  }

  TS7Client& client_;
  const TRunBudget& budget_;
  const TDecodeContext& context_;
  const std::vector<TParsedEntry>& entries_;
  std::vector<TReading>& readings_;
  std::vector<bool> done_;
  TWindow window_;
  TFallback state_ = TFallback::Packed;
  int item_cap_ = kMaxItemsPerRequest;
  int broken_code_ = 0;
  bool broken_shown_ = false;
  int reconnect_failure_ = 0;
};

}  // namespace

TReading ReadSingleEntry(TS7Client& client, const TRunBudget& budget, const TParsedEntry& entry,
                         const TDecodeContext& context) {
  if (budget.UsedUp()) {
    return FailedReading(TReadingError::OutOfTime, static_cast<int>(budget.Limit().count()));
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(entry.Bytes));
  const int code = ReadArea(client, entry, buffer.data());
  if (code != 0) return FailedReading(TReadingError::Library, code);
  return DecodeReading(entry, buffer, context);
}

std::vector<TReading> ReadEntryReadings(TS7Client& client, const TRunBudget& budget,
                                        const std::vector<TParsedEntry>& entries,
                                        const TDecodeContext& context) {
  std::vector<TReading> readings(entries.size());
  TPackedReader(client, budget, context, entries, readings, nullptr).Run();
  return readings;
}

std::vector<TReading> ReadEntryAndHealthReadings(TS7Client& client, const TRunBudget& budget,
                                                 const std::vector<TParsedEntry>& entries,
                                                 const TDecodeContext& context) {
  THealthLists lists(HealthListsNeeded(entries));
  std::vector<TReading> readings(entries.size());
  TPackedReader reader(client, budget, context, entries, readings, &lists);
  reader.Run();
  // No window went out (no memory entry, or none before the reader fell back): the lists go
  // alone.
  const bool lists_read = reader.lists_ == nullptr || ReadHealthLists(client, budget, &lists);
  const std::vector<TReading> health = HealthReadings(budget, entries, lists, lists_read, context);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].IsHealth()) readings[i] = health[i];
  }
  return readings;
}

bool ReadHealthLists(TS7Client& client, const TRunBudget& budget, THealthLists* lists) {
  if (lists->Empty()) return true;
  if (budget.UsedUp()) return false;
  const TBudgetDeadline deadline(client, budget);
  client.ReadJobsAndLists(nullptr, 0, lists->Jobs(), lists->Count());
  return true;
}

std::vector<TReading> HealthReadings(const TRunBudget& budget,
                                     const std::vector<TParsedEntry>& entries,
                                     const THealthLists& lists, bool lists_read,
                                     const TDecodeContext& context) {
  std::vector<TReading> readings(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].IsHealth()) continue;
    if (entries[i].ShapeError != TReadingError::None) {
      readings[i].Error = entries[i].ShapeError;
    } else if (!lists_read && !entries[i].Health->Lists.empty()) {
      readings[i] =
          FailedReading(TReadingError::OutOfTime, static_cast<int>(budget.Limit().count()));
    } else {
      readings[i] = HealthReading(entries[i], lists, context);
    }
  }
  return readings;
}

}  // namespace kelvarn
