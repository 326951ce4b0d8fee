// Read jobs: the area reads (one item a job, one job at a time), one job alone (ReadItems), or
// many with up to the granted number of parallel jobs in flight on the connection (ReadJobs), all
// run through the one job window, which also carries the requests of system status lists
// (read_lists.cpp). Replies are matched to their jobs by PDU reference, so a controller may answer
// the jobs it holds in any order.
#include <algorithm>
#include <cstring>
#include <span>

#include "s7/src/client/client.h"
#include "s7/src/client/errors.h"
#include "s7/src/client/response_check.h"
#include "s7/src/codec/read_var.h"

namespace drovik {
namespace {

// What a response item adds to its data inside the PDU: header 12, function and count 2,
// item header 4.
constexpr size_t kReadResponseOverhead =
    kS7HeaderSizeLong + kReadParamHeaderSize + kReadItemHeaderSize;

// The highest start an element of an area can have: a byte address, or a counter's or timer's
// number.
int64_t LastElement(uint8_t area) {
  return IsCounterOrTimerArea(area) ? kMaxCounterTimerNumber : kMaxByteAddress;
}

// True when `count` elements from `start` of an area are all addressable.
bool IsValidRange(uint8_t area, int64_t start, int64_t count) {
  return start >= 0 && count >= 0 && start + count - 1 <= LastElement(area);
}

// True when a read item names an area, a usable range and a buffer.
bool IsValidReadItem(const DrovikReadItem& item) {
  const bool byte_area = item.Area >= kAreaInputs && item.Area <= kAreaDataBlock;
  if (!byte_area && !IsCounterOrTimerArea(static_cast<uint8_t>(item.Area))) return false;
  if (item.Area == kAreaDataBlock && (item.DbNumber < 1 || item.DbNumber > 0xFFFF)) return false;
  return item.Buffer != nullptr && item.Size >= 1 && item.Size <= 0xFFFF &&
         IsValidRange(static_cast<uint8_t>(item.Area), item.Start, item.Size);
}

}  // namespace

int Client::ReadArea(uint8_t area, int db_number, int start, int amount, void* buffer) {
  if (!IsValidRange(area, start, amount) || (amount > 0 && buffer == nullptr)) {
    return kErrInvalidArgument;
  }
  if (area == kAreaDataBlock && (db_number < 1 || db_number > 0xFFFF)) return kErrInvalidArgument;
  if (!connected_) return NotConnected();
  const size_t element = DROVIK_READ_ITEM_DATA_BYTES(area, size_t{1});
  const size_t chunk_max = (WorkingPdu() - kReadResponseOverhead) / element;
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t done = 0; done < static_cast<size_t>(amount);) {
    const size_t chunk = std::min(chunk_max, static_cast<size_t>(amount) - done);
    const auto first = static_cast<int32_t>(start + done);
    DrovikReadItem item{area, db_number, first, static_cast<int32_t>(chunk), out + done * element,
                        0};
    DrovikReadJob job{&item, 1, 0};
    RunJobs(&job, 1, nullptr, 0, 1);
    // A read of one item fails with the item's own code as much as with the job's.
    if (job.Result != 0) return job.Result;
    if (item.Result != 0) return item.Result;
    done += chunk;
  }
  return 0;
}

int Client::ReadItems(DrovikReadItem* items, int count) {
  DrovikReadJob job{items, count, 0};
  return ReadJobs(&job, 1);
}

int Client::ReadJobs(DrovikReadJob* jobs, int count) {
  if (jobs == nullptr || count < 1) return kErrInvalidArgument;
  // Without a connection every job ends at once; with one, the grant (at least 1) bounds the
  // jobs open.
  RunJobs(jobs, count, nullptr, 0, connected_ ? std::min(granted_jobs_, count) : 1);
  for (int i = 0; i < count; ++i) {
    if (jobs[i].Result != 0) return jobs[i].Result;
  }
  return 0;
}

int Client::TakeJobItems(const DrovikReadItem* items, int count, std::vector<ReadItem>* out) {
  if (items == nullptr || count < 1 || count > DROVIK_MAX_READ_ITEMS) return kErrInvalidArgument;
  std::span<const DrovikReadItem> wanted(items, static_cast<size_t>(count));
  if (!std::all_of(wanted.begin(), wanted.end(), IsValidReadItem)) return kErrInvalidArgument;
  out->clear();
  for (const DrovikReadItem& item : wanted) {
    out->push_back(
        AreaReadItem(static_cast<uint8_t>(item.Area), static_cast<uint16_t>(item.DbNumber),
                     static_cast<uint32_t>(item.Start), static_cast<uint16_t>(item.Size)));
  }
  return 0;
}

void Client::RunJobs(DrovikReadJob* jobs, int count, DrovikListJob* lists, int list_count,
                     int capacity) {
  window_.Begin(jobs, lists, capacity);
  // A call cut short by an exception leaves no job in flight behind it.
  struct AbandonOnExit {
    Client* client;
    ~AbandonOnExit() { client->AbandonJobs(); }
  } abandon{this};
  // The lists start first: a list of several pieces then asks for its later pieces while the
  // read jobs are still on the way, instead of after them.
  const int units = list_count + count;
  int next = 0;
  while (next < units || window_.in_flight() > 0) {
    while (next < units) {
      JobWindow::Slot* slot = window_.FreeSlot();
      if (slot == nullptr) break;
      const int unit = next++;
      if (unit < list_count) {
        StartList(unit, slot);
      } else {
        StartJob(unit - list_count, slot);
      }
    }
    if (window_.in_flight() > 0) FinishNextJob();
  }
}

void Client::StartJob(int index, JobWindow::Slot* slot) {
  DrovikReadJob& job = window_.job(index);
  job.Result = TakeJobItems(job.Items, job.Count, &slot->items);
  if (job.Result != 0) return;
  if (!connected_) {
    job.Result = NotConnected();
    return;
  }
  // A job that does not fit is the caller's packing error: refused before anything is sent.
  if (ReadJobSize(slot->items.size()) > WorkingPdu() || ReadReplySize(slot->items) > WorkingPdu()) {
    job.Result = kErrInvalidArgument;
    return;
  }
  const uint16_t ref = window_.NextRef();
  const Deadline due = DueIn(kReplyTimeout);
  window_.Open(slot, false, index, ref, due);
  std::string& request = window_.request();
  request.clear();
  AppendReadJob(ref, slot->items, &request);
  const int rc = SendPdu(request, due);
  if (rc != 0) Fail(rc);
}

void Client::FinishNextJob() {
  // The reply first due decides how long to wait: a controller that answers later jobs first
  // still owes it.
  JobWindow::Slot* first_due = window_.FirstDue();
  std::string& pdu = window_.reply().pdu;
  // One job at a time: a duplicate of an earlier job's reply is dropped while the job in flight
  // waits on for its own until it is due.
  const bool one_at_a_time = window_.capacity() == 1;
  const int rc = one_at_a_time ? ReceiveReply(first_due->ref, first_due->due, &pdu)
                               : ReceivePdu(first_due->due, &pdu);
  if (rc != 0) {
    Fail(rc);
    return;
  }
  uint16_t ref = 0;
  if (!PeekPduRef(pdu, &ref)) {
    // No reference to go by: judged against the job first due, which fails the check.
    TakeReply(first_due);
    return;
  }
  if (JobWindow::Slot* answered = window_.Find(ref)) {
    TakeReply(answered);
    return;
  }
  if (one_at_a_time) {
    // A reference never sent fails the check of the job in flight.
    TakeReply(first_due);
    return;
  }
  // With several jobs in flight, a reply naming a job already answered or never sent shows that
  // the controller's references cannot be trusted: an answer taken before may have been another
  // job's. Every job of the call that was sent fails.
  window_.FailAnswered(kErrProtocol);
  Fail(kErrProtocol);
}

void Client::TakeReply(JobWindow::Slot* slot) {
  if (slot->list) {
    TakeListReply(slot);
  } else {
    TakeJobReply(slot);
  }
}

void Client::TakeJobReply(JobWindow::Slot* slot) {
  JobReply& reply = window_.reply();
  int rc = ParseReadResponse(reply.pdu, slot->ref, slot->items.size(), &reply.items);
  // Every item is judged before any buffer is written: a malformed item fails the whole job.
  reply.results.resize(reply.items.size());
  reply.bytes.resize(reply.items.size());
  for (size_t i = 0; rc == 0 && i < reply.items.size(); ++i) {
    rc = JudgeReadItem(reply.items[i], ReadItemDataSize(slot->items[i]), &reply.bytes[i],
                       &reply.results[i]);
  }
  if (rc != 0 && IsConnectionFatal(rc)) {
    Fail(rc);
    return;
  }
  DrovikReadJob& job = window_.job(slot->index);
  window_.Answer(slot, rc);
  if (rc != 0) return;
  for (size_t i = 0; i < reply.items.size(); ++i) {
    DrovikReadItem& item = job.Items[i];
    item.Result = reply.results[i];
    if (item.Result == 0) std::memcpy(item.Buffer, reply.bytes[i].data(), reply.bytes[i].size());
  }
}

void Client::AbandonJobs() {
  if (window_.in_flight() == 0) return;
  window_.Abandon();
  Disconnect();
}

}  // namespace drovik
