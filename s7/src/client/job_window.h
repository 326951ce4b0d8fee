// The jobs on one connection: the PDU references handed out and those whose jobs were answered
// on the connection, and for one call the caller's read jobs and lists, the slots of the requests
// in flight (each with its job's or list's place, its reference, when its reply is due, and the
// items as sent or the list's pieces so far), which jobs and lists were answered, and the buffers
// of the request being sent and the reply being judged. Bookkeeping only: the client
// (read_jobs.cpp, read_lists.cpp) sends, receives and judges; the window says which job or list a
// reference names and ends them with their results.
#ifndef DROVIK_CLIENT_JOB_WINDOW_H_
#define DROVIK_CLIENT_JOB_WINDOW_H_

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drovik.h"
#include "s7/src/client/list_join.h"
#include "s7/src/client/socket.h"
#include "s7/src/codec/read_var.h"

namespace drovik {

// A reply being judged, kept from job to job so that a read allocates nothing once it has grown:
// the joined PDU, its items (views into pdu), and each item's result and bytes.
struct JobReply {
  std::string pdu;
  std::vector<ItemData> items;
  std::vector<int> results;
  std::vector<std::string_view> bytes;
};

class JobWindow {
 public:
  // One request in flight: a read job, or the first request or a follow-up of a list.
  struct Slot {
    bool open = false;
    bool list = false;  // a request of a list, not a read job
    int index = 0;      // the job's place among the caller's jobs, or the list's among its lists
    uint16_t ref = 0;
    Deadline due;
    std::vector<ReadItem> items;  // a read job's, as sent
    ListJoin join;                // a list's pieces so far
  };

  // A new connection: no reference names an answered job yet.
  void NewConnection() { answered_refs_.reset(); }
  // The reference of the next job sent (never 0). Handed out again after 65535 others, it no
  // longer names the job answered under it before.
  uint16_t NextRef();
  // Records that the job sent with `ref` was answered on the connection.
  void MarkAnswered(uint16_t ref) { answered_refs_.set(ref); }
  // True when a job sent with `ref` on this connection was answered.
  bool WasAnswered(uint16_t ref) const { return answered_refs_.test(ref); }

  // Starts a call on the caller's read jobs and lists (either may be null when the call has none),
  // with at most `capacity` (1 or more) requests in flight. Nothing may be in flight from an
  // earlier call.
  void Begin(DrovikReadJob* jobs, DrovikListJob* lists, int capacity);
  int capacity() const { return capacity_; }
  DrovikReadJob& job(int index) { return jobs_[index]; }
  DrovikListJob& list(int index) { return lists_[index]; }
  int in_flight() const;

  // A slot for the next job, to fill before Open; nullptr when `capacity` jobs are in flight.
  Slot* FreeSlot();
  // Puts a filled slot in flight for the read job at `index`, or for a request of the list at
  // `index` when `list` is true.
  void Open(Slot* slot, bool list, int index, uint16_t ref, Deadline due);
  // The slot in flight whose job was sent with `ref`, or nullptr.
  Slot* Find(uint16_t ref);
  // The slot in flight whose reply is due first, or nullptr when none is in flight.
  Slot* FirstDue();
  // Ends the job or list of a slot in flight with `result`, judged from its reply.
  void Answer(Slot* slot, int result);
  // Records that the request of a list's slot was answered by a piece after which more follow:
  // the slot stays the list's, to be opened again for the follow-up.
  void AnswerPiece(Slot* slot);
  // Ends every job and list in flight with `code`. Returns how many were in flight.
  int FailInFlight(int code);
  // Sets the Result of every job and list of the call answered so far to `code`, in place of its
  // answer.
  void FailAnswered(int code);
  // Forgets the jobs in flight without touching them (their call was cut short).
  void Abandon();

  std::string& request() { return request_; }
  JobReply& reply() { return reply_; }

 private:
  // The Result of the job or list a slot's request is for.
  int32_t& ResultOf(const Slot& slot);

  uint16_t last_ref_ = 0;
  std::bitset<0x10000> answered_refs_;
  DrovikReadJob* jobs_ = nullptr;
  DrovikListJob* lists_ = nullptr;
  int capacity_ = 1;
  std::vector<Slot> slots_;
  // The call's jobs and lists answered so far: their places, and whether each is a list.
  std::vector<std::pair<bool, int>> answered_;
  std::string request_;
  JobReply reply_;
};

}  // namespace drovik

#endif  // DROVIK_CLIENT_JOB_WINDOW_H_
