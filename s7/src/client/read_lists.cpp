// System status lists: one list alone (ReadList, GetPlcStatus) or lists beside read jobs
// (ReadJobsAndLists). Each request of a list, the first one and every follow-up, is a job in the
// job window (read_jobs.cpp), held to the same matching, deadline and failure rule as a read job;
// the pieces are joined and checked by the list's ListJoin.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "s7/src/client/client.h"
#include "s7/src/client/errors.h"
#include "s7/src/client/response_check.h"
#include "s7/src/codec/system_status.h"

namespace drovik {
namespace {

// The list and index of the current operating mode, and the byte of its record that holds the
// mode (the requested mode in the low nibble, the previous one in the high nibble).
constexpr uint16_t kModeList = 0x0424;
constexpr size_t kModeByte = 3;

// True when a list names a list ID and index and a buffer for its size.
bool IsValidListJob(const DrovikListJob& list) {
  return list.ListId >= 0 && list.ListId <= 0xFFFF && list.Index >= 0 && list.Index <= 0xFFFF &&
         list.Size >= 0 && (list.Buffer != nullptr || list.Size == 0);
}

// The operating state of a mode code (see DROVIK_CPU_STATUS_* in drovik.h).
int32_t CpuStatusOfMode(int mode) {
  switch (mode) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
      return DROVIK_CPU_STATUS_STOP;
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x0B:
    case 0x0C:
      return DROVIK_CPU_STATUS_STARTUP;
    case 0x08:
    case 0x09:
      return DROVIK_CPU_STATUS_RUN;
    case 0x0A:
      return DROVIK_CPU_STATUS_HOLD;
    case 0x0D:
      return DROVIK_CPU_STATUS_DEFECT;
    default:
      return DROVIK_CPU_STATUS_UNKNOWN;
  }
}

}  // namespace

int Client::ReadList(int list_id, int index, void* buffer, int32_t* size) {
  if (size == nullptr) return kErrInvalidArgument;
  DrovikListJob list{list_id, index, buffer, *size, 0};
  if (!IsValidListJob(list)) return kErrInvalidArgument;
  if (!connected_) return NotConnected();
  RunJobs(nullptr, 0, &list, 1, 1);
  if (list.Result == 0 || list.Result == kErrListBufferTooSmall) *size = list.Size;
  return list.Result;
}

int Client::GetPlcStatus(int32_t* status) {
  if (status == nullptr) return kErrInvalidArgument;
  std::vector<uint8_t> block(DROVIK_MAX_LIST_BYTES);
  int32_t size = static_cast<int32_t>(block.size());
  const int rc = ReadList(kModeList, 0, block.data(), &size);
  if (rc != 0) return rc;
  ListHeader header;
  const std::string_view bytes(reinterpret_cast<const char*>(block.data()),
                               static_cast<size_t>(size));
  if (GetListHeader(bytes, &header) != Fault::kNone || header.record_count < 1 ||
      header.record_length <= kModeByte) {
    return kErrListMalformed;
  }
  *status = CpuStatusOfMode(block[kListHeaderSize + kModeByte] & 0x0F);
  return 0;
}

int Client::ReadJobsAndLists(DrovikReadJob* jobs, int job_count, DrovikListJob* lists,
                             int list_count) {
  const int64_t units = int64_t{job_count} + list_count;
  if (job_count < 0 || list_count < 0 || units < 1 || units > std::numeric_limits<int>::max() ||
      (jobs == nullptr && job_count > 0) || (lists == nullptr && list_count > 0)) {
    return kErrInvalidArgument;
  }
  const int capacity = connected_ ? std::min<int64_t>(granted_jobs_, units) : 1;
  RunJobs(jobs, job_count, lists, list_count, capacity);
  for (int i = 0; i < job_count; ++i) {
    if (jobs[i].Result != 0) return jobs[i].Result;
  }
  for (int i = 0; i < list_count; ++i) {
    if (lists[i].Result != 0) return lists[i].Result;
  }
  return 0;
}

void Client::StartList(int index, JobWindow::Slot* slot) {
  DrovikListJob& list = window_.list(index);
  if (!IsValidListJob(list)) {
    list.Result = kErrInvalidArgument;
    return;
  }
  if (!connected_) {
    list.Result = NotConnected();
    return;
  }
  slot->join.Start(static_cast<uint16_t>(list.ListId), static_cast<uint16_t>(list.Index),
                   static_cast<size_t>(list.Size));
  SendListRequest(slot, index, false);
}

void Client::SendListRequest(JobWindow::Slot* slot, int index, bool follow_up) {
  const uint16_t ref = window_.NextRef();
  const Deadline due = DueIn(kReplyTimeout);
  window_.Open(slot, true, index, ref, due);
  const DrovikListJob& list = window_.list(index);
  std::string& request = window_.request();
  request = follow_up ? BuildListFollowUp(ref, slot->join.sequence(), slot->join.data_unit_ref())
                      : BuildListRequest(ref, static_cast<uint16_t>(list.ListId),
                                         static_cast<uint16_t>(list.Index));
  const int rc = SendPdu(request, due);
  if (rc != 0) Fail(rc);
}

void Client::TakeListReply(JobWindow::Slot* slot) {
  ListPiece piece;
  int rc = ParseListResponse(window_.reply().pdu, slot->ref, &piece);
  if (rc != 0 && IsConnectionFatal(rc)) {
    Fail(rc);
    return;
  }
  bool more = false;
  if (rc == 0) rc = slot->join.Take(piece, &more);
  if (rc == 0 && more) {
    // The follow-up takes the place the piece freed, so that a list never waits for room in
    // the window between its pieces.
    window_.AnswerPiece(slot);
    SendListRequest(slot, slot->index, true);
    return;
  }
  EndList(slot, rc);
}

void Client::EndList(JobWindow::Slot* slot, int result) {
  DrovikListJob& list = window_.list(slot->index);
  const std::string& block = slot->join.block();
  if (result == 0) {
    if (!block.empty()) std::memcpy(list.Buffer, block.data(), block.size());
    list.Size = static_cast<int32_t>(block.size());
  } else if (result == kErrListBufferTooSmall) {
    list.Size = static_cast<int32_t>(slot->join.needed());
  }
  window_.Answer(slot, result);
}

}  // namespace drovik
