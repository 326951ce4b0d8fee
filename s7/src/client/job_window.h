// The read jobs of one call on the connection: the caller's jobs, the slots of those in flight
// (each with its job's place, its PDU reference, when its reply is due and its items as sent), and
// the buffers of the request being sent and the reply being judged. Bookkeeping only: the client
// (read_jobs.cpp) sends, receives and judges; the window says which job a reference names and
// ends jobs with their results.
#ifndef DROVIK_CLIENT_JOB_WINDOW_H_
#define DROVIK_CLIENT_JOB_WINDOW_H_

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
  // Ends the job of a slot in flight with `result`.
  void Answer(Slot* slot, int result);
  // Ends every job in flight with `code`. Returns how many were in flight.
  int FailInFlight(int code);
  // Forgets the jobs in flight without touching them (their call was cut short).
  void Abandon();

  std::string& request() { return request_; }
  JobReply& reply() { return reply_; }

 private:
  DrovikReadJob* jobs_ = nullptr;
  int capacity_ = 1;
  std::vector<Slot> slots_;
  std::string request_;
  JobReply reply_;
};

}  // namespace drovik

#endif  // DROVIK_CLIENT_JOB_WINDOW_H_
