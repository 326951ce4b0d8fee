// Read jobs of several items: one job alone (ReadItems), or many with up to the granted number of
// parallel jobs in flight on the connection (ReadJobs). Replies are matched to their jobs by PDU
// reference, so a controller may answer the jobs it holds in any order.
#include <algorithm>
#include <cstring>
#include <span>

#include "s7/src/client/client.h"
#include "s7/src/client/errors.h"
#include "s7/src/client/response_check.h"
#include "s7/src/codec/read_var.h"
#include "s7/src/codec/s7_pdu.h"

namespace drovik {
namespace {

// True when a read item names an area, a usable byte range and a buffer.
bool IsValidReadItem(const DrovikReadItem& item) {
  if (item.Area < kAreaInputs || item.Area > kAreaDataBlock) return false;
  if (item.Area == kAreaDataBlock && (item.DbNumber < 1 || item.DbNumber > 0xFFFF)) return false;
  return item.Buffer != nullptr && item.Start >= 0 && item.Size >= 1 && item.Size <= 0xFFFF &&
         int64_t{item.Start} + item.Size - 1 <= kMaxByteAddress;
}

}  // namespace

int Client::ReadItems(DrovikReadItem* items, int count) {
  DrovikReadJob job{items, count, 0};
  return ReadJobs(&job, 1);
}

int Client::TakeJobItems(const DrovikReadItem* items, int count, std::vector<ReadItem>* out) {
  if (items == nullptr || count < 1 || count > DROVIK_MAX_READ_ITEMS) return kErrInvalidArgument;
  std::span<const DrovikReadItem> wanted(items, static_cast<size_t>(count));
  if (!std::all_of(wanted.begin(), wanted.end(), IsValidReadItem)) return kErrInvalidArgument;
  out->clear();
  for (const DrovikReadItem& item : wanted) {
    ReadItem job_item;
    job_item.count = static_cast<uint16_t>(item.Size);
    job_item.db_number = item.Area == kAreaDataBlock ? static_cast<uint16_t>(item.DbNumber) : 0;
    job_item.area = static_cast<uint8_t>(item.Area);
    job_item.address = static_cast<uint32_t>(item.Start) * 8;
    out->push_back(job_item);
  }
  return 0;
}

int Client::ReadJobs(DrovikReadJob* jobs, int count) {
  if (jobs == nullptr || count < 1) return kErrInvalidArgument;
  slots_.resize(kRequestedParallelJobs);
  int next = 0;
  while (next < count || JobsInFlight() > 0) {
    // Without a connection every job ends at once; with one, the grant (at least 1) bounds the
    // jobs open.
    const int window = connected_ ? granted_jobs_ : 1;
    while (next < count && JobsInFlight() < window) StartJob(jobs, next++);
    if (JobsInFlight() > 0) FinishNextJob(jobs);
  }
  for (int i = 0; i < count; ++i) {
    if (jobs[i].Result != 0) return jobs[i].Result;
  }
  return 0;
}

void Client::StartJob(DrovikReadJob* jobs, int index) {
  DrovikReadJob& job = jobs[index];
  auto free_slot = std::find_if(slots_.begin(), slots_.end(),
                                [](const JobInFlight& slot) { return !slot.open; });
  job.Result = TakeJobItems(job.Items, job.Count, &free_slot->items);
  if (job.Result != 0) return;
  if (!connected_) {
    job.Result = NotConnected();
    return;
  }
  // A job that does not fit is the caller's packing error: refused before anything is sent.
  if (ReadJobSize(free_slot->items.size()) > WorkingPdu() ||
      ReadReplySize(free_slot->items) > WorkingPdu()) {
    job.Result = kErrInvalidArgument;
    return;
  }
  free_slot->index = index;
  free_slot->ref = NextPduRef();
  free_slot->due = std::chrono::steady_clock::now() + kReplyTimeout;
  request_pdu_.clear();
  AppendReadJob(free_slot->ref, free_slot->items, &request_pdu_);
  free_slot->open = true;
  const int rc = SendPdu(request_pdu_, free_slot->due);
  if (rc != 0) FailJobsInFlight(jobs, rc);
}

void Client::FinishNextJob(DrovikReadJob* jobs) {
  // The reply longest due decides how long to wait: a controller that answers later jobs first
  // still owes it.
  Deadline due = Deadline::max();
  for (const JobInFlight& slot : slots_) {
    if (slot.open) due = std::min(due, slot.due);
  }
  int rc = ReceivePdu(due, &response_);
  if (rc != 0) {
    FailJobsInFlight(jobs, rc);
    return;
  }
  // A reply that names no job in flight, or whose header cannot be read, is judged against the
  // job longest due, which fails the check.
  S7Pdu reply;
  const bool readable = ParseS7Pdu(response_, &reply) == Fault::kNone;
  JobInFlight* answered = nullptr;
  for (JobInFlight& slot : slots_) {
    if (!slot.open) continue;
    if (readable && slot.ref == reply.header.pdu_ref) {
      answered = &slot;
      break;
    }
    if (answered == nullptr || slot.due < answered->due) answered = &slot;
  }
  TakeJobReply(answered, jobs);
}

void Client::TakeJobReply(JobInFlight* slot, DrovikReadJob* jobs) {
  DrovikReadJob& job = jobs[slot->index];
  int rc = ParseReadResponse(response_, slot->ref, slot->items.size(), &items_);
  // Every item is judged before any buffer is written: a malformed item fails the whole job.
  item_results_.resize(items_.size());
  item_bytes_.resize(items_.size());
  for (size_t i = 0; rc == 0 && i < items_.size(); ++i) {
    rc = JudgeReadItem(items_[i], slot->items[i].count, &item_bytes_[i], &item_results_[i]);
  }
  if (rc != 0 && IsConnectionFatal(rc)) {
    FailJobsInFlight(jobs, rc);
    return;
  }
  slot->open = false;
  job.Result = rc;
  if (rc != 0) return;
  for (size_t i = 0; i < items_.size(); ++i) {
    DrovikReadItem& item = job.Items[i];
    item.Result = item_results_[i];
    if (item.Result == 0) std::memcpy(item.Buffer, item_bytes_[i].data(), item_bytes_[i].size());
  }
}

void Client::FailJobsInFlight(DrovikReadJob* jobs, int code) {
  for (JobInFlight& slot : slots_) {
    if (!slot.open) continue;
    jobs[slot.index].Result = code;
    slot.open = false;
  }
  // A connection with replies still owed cannot be used again: it closes, with the failure as
  // its cause, as Fail closes it for every code that ends jobs in flight.
  Disconnect();
  closed_by_ = code;
}

int Client::JobsInFlight() const {
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(),
                                        [](const JobInFlight& slot) { return slot.open; }));
}

void Client::AbandonJobs() {
  if (JobsInFlight() == 0) return;
  for (JobInFlight& slot : slots_) slot.open = false;
  Disconnect();
}

}  // namespace drovik
