#include "plc/entry_scan.h"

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

// Reads the entries by the scan plan, as far as the connection and the budget allow.
class TPackedReader {
 public:
  TPackedReader(TRunContext& ctx, const std::vector<TEntryAddress>& entries,
                std::vector<TEntryRead>& reads)
      : ctx_(ctx), entries_(entries), reads_(reads) {}

  void Run() {
    const TScanPlan plan = PlanScan(entries_, ctx_.Client->PduWorking());
    for (const TPlanRequest& request : plan.Requests) {
      if (broken_code_ != 0 || BudgetUsedUp(ctx_)) break;
      if (singles_) {
        ReadEachEntry(request);
      } else {
        ReadRequest(request);
      }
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

  void ReadRequest(const TPlanRequest& request) {
    std::vector<std::string> buffers(request.Ranges.size());
    std::vector<DrovikReadItem> items(request.Ranges.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const TPlanRange& range = request.Ranges[i];
      buffers[i].assign(static_cast<size_t>(range.Size), '\0');
      items[i] = DrovikReadItem{FindArea(range.Area)->LibraryArea,
                                range.Area == 'D' ? range.DbNumber : 0,
                                range.Start,
                                range.Size,
                                buffers[i].data(),
                                0};
    }
    // A connection lost before this request (e.g. by the clock read) is no failure of its own.
    const bool was_connected = ctx_.Client->Connected();
    const int code = ctx_.Client->ReadItems(items.data(), static_cast<int32_t>(items.size()));
    if (code != 0) {
      if (!ctx_.Client->Connected()) {
        // A request of several entries that broke the connection (a malformed or oversized
        // reply, a timeout, a close) says nothing about the entries: controllers of other makes
        // fail this way on requests that one read per entry never sends. Connect again and read
        // one entry per request from here on, this request's entries first. A request of one
        // entry is that entry's own read, and its failure stands.
        if (was_connected && EntriesOf(request) > 1 && Reconnect()) {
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
      return;
    }
    for (size_t i = 0; i < items.size(); ++i) TakeItem(request.Ranges[i], items[i], buffers[i]);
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
