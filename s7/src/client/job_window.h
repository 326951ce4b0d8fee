// The jobs on one connection: the PDU references handed out and those whose jobs were answered
// on the connection, and for one call the caller's jobs, the slots of those in flight (each with
// its job's place, its reference, when its reply is due and its items as sent), which of them
// were answered, and the buffers of the request being sent and the reply being judged.
// Bookkeeping only: the client (read_jobs.cpp) sends, receives and judges; the window says which
// job a reference names and ends jobs with their results.
#ifndef DROVIK_CLIENT_JOB_WINDOW_H_
#define DROVIK_CLIENT_JOB_WINDOW_H_

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drovik.h"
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
  // One job in flight.
  struct Slot {
    bool open = false;
    int index = 0;  // the job's place among the caller's jobs
    uint16_t ref = 0;
    Deadline due;
    std::vector<ReadItem> items;  // as sent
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

  // Starts a call on the caller's jobs, with at most `capacity` (1 or more) in flight. No job may
  // be in flight from an earlier call.
  void Begin(DrovikReadJob* jobs, int capacity);
  int capacity() const { return capacity_; }
  DrovikReadJob& job(int index) { return jobs_[index]; }
  int in_flight() const;

  // A slot for the next job, to fill before Open; nullptr when `capacity` jobs are in flight.
  Slot* FreeSlot();
  // Puts a filled slot in flight for the job at `index`.
  void Open(Slot* slot, int index, uint16_t ref, Deadline due);
  // The slot in flight whose job was sent with `ref`, or nullptr.
  Slot* Find(uint16_t ref);
  // The slot in flight whose reply is due first, or nullptr when none is in flight.
  Slot* FirstDue();
  // Ends the job of a slot in flight with `result`, judged from its reply.
  void Answer(Slot* slot, int result);
  // Ends every job in flight with `code`. Returns how many were in flight.
  int FailInFlight(int code);
  // Sets the Result of every job of the call answered so far to `code`, in place of its answer.
  void FailAnswered(int code);
  // Forgets the jobs in flight without touching them (their call was cut short).
  void Abandon();

  std::string& request() { return request_; }
  JobReply& reply() { return reply_; }

 private:
  uint16_t last_ref_ = 0;
  std::bitset<0x10000> answered_refs_;
  DrovikReadJob* jobs_ = nullptr;
  int capacity_ = 1;
  std::vector<Slot> slots_;
  std::vector<int> answered_jobs_;  // places of the call's jobs answered so far
  std::string request_;
  JobReply reply_;
};

}  // namespace drovik

#endif  // DROVIK_CLIENT_JOB_WINDOW_H_
