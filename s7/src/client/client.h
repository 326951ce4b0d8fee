// One S7 client: connection set-up (TCP, ISO, PDU negotiation), area reads, the clock and the
// system status lists.
// Every operation returns 0 or an error code of errors.h. After a transport or protocol failure
// the connection is closed, and later calls fail at once with NotConnectedAfter(that failure),
// so that their text still says what went wrong first; without such a failure (never connected,
// or disconnected on purpose) they fail with kErrNotConnected.
#ifndef DROVIK_CLIENT_H_
#define DROVIK_CLIENT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drovik.h"
#include "s7/src/client/job_window.h"
#include "s7/src/client/transport.h"
#include "s7/src/codec/clock.h"
#include "s7/src/codec/protocol.h"
#include "s7/src/codec/read_var.h"

namespace drovik {

// The smallest PDU the client works with: a smaller grant leaves no room for data.
inline constexpr uint16_t kMinPduLength = 64;
// The TPDU size of class 0 when a connection confirm names none.
inline constexpr size_t kDefaultTpduSize = size_t{1} << kCotpTpduSizeMin;
// The largest byte address a read item can express: the address field holds byte * 8 + bit
// in 24 bits.
inline constexpr int64_t kMaxByteAddress = 0xFFFFFF / 8;
// The parallel jobs the setup communication asks for, in both of its fields; the most a
// controller's grant can raise the jobs in flight to.
inline constexpr uint16_t kRequestedParallelJobs = 8;

class Client {
 public:
  Client() = default;
  ~Client() = default;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connection type for the next ConnectTo (the high byte of the remote TSAP).
  int SetConnectionType(uint16_t connection_type);
  // Records address and rack/slot TSAPs, then connects.
  int ConnectTo(std::string_view address, int rack, int slot);
  // Records address and TSAPs for the next Connect.
  int SetConnectionParams(std::string_view address, uint16_t local_tsap, uint16_t remote_tsap);
  // Connects with the recorded parameters; an open connection is closed first.
  int Connect();
  void Disconnect();

  // From now on no wait of the client lasts beyond `milliseconds` from now, as Cli_SetDeadline
  // describes; a negative value removes the limit.
  void SetDeadline(int32_t milliseconds);

  bool connected() const { return connected_; }
  int requested_pdu() const { return kRequestedPduLength; }
  // What the controller granted at the last connection; 0 before one.
  int negotiated_pdu() const { return negotiated_pdu_; }
  int requested_jobs() const { return kRequestedParallelJobs; }
  // The parallel jobs granted at the last connection (1..kRequestedParallelJobs); 0 before one.
  int granted_jobs() const { return granted_jobs_; }

  // Reads `amount` bytes from byte `start` of an area (kAreaInputs..kAreaDataBlock; db_number
  // only for data blocks), or `amount` counters or timers (2 bytes each) from number `start`, in
  // as many jobs of one item as the negotiated PDU requires, one after the other.
  int ReadArea(uint8_t area, int db_number, int start, int amount, void* buffer);
  // Reads every item in one job and one reply, as Cli_ReadItems describes. Returns 0 when the
  // controller answered the job, with each item's Result set and its Buffer written when the
  // Result is 0; otherwise the code of the failed job, with no Result and no Buffer written.
  int ReadItems(DrovikReadItem* items, int count);
  // Runs read jobs with up to the granted number in flight, as Cli_ReadJobs describes; sets
  // every job's Result and returns the first failed one's (0 when none failed).
  int ReadJobs(DrovikReadJob* jobs, int count);
  int GetPlcDateTime(DrovikCalendar* calendar);
  // Reads one system status list, as Cli_ReadSZL describes.
  int ReadList(int list_id, int index, void* buffer, int32_t* size);
  // The operating state from list 0x0424, as Cli_GetPlcStatus describes.
  int GetPlcStatus(int32_t* status);
  // Runs read jobs and list reads in one window, as Cli_ReadJobsAndLists describes.
  int ReadJobsAndLists(DrovikReadJob* jobs, int job_count, DrovikListJob* lists, int list_count);

 private:
  int IsoConnect();
  int Negotiate();
  // Sends one S7 PDU, sent with reference `ref`, and receives the joined response PDU before the
  // reply timeout; a reply to a job answered before on the connection is dropped as a duplicate.
  int Exchange(uint16_t ref, std::string_view request, std::string* response);
  // Sends one S7 PDU, in segments when it is longer than the TPDU the controller takes.
  int SendPdu(std::string_view request, Deadline deadline);
  // Receives the frames of one response PDU and joins them into *response.
  int ReceivePdu(Deadline deadline, std::string* response);
  // Receives the reply to the one job in flight, of reference `ref`: a second reply to a job
  // answered before is a duplicate, dropped, and the wait goes on until the same deadline. Any
  // other reply is returned, whatever reference it names.
  int ReceiveReply(uint16_t ref, Deadline deadline, std::string* response);

  // The one rule for a failed step of any call (set-up, area read, job, clock): the jobs in
  // flight end with `code`, and a failure that leaves the connection unusable, or leaves replies
  // owed to jobs, closes it with `code` as its cause. Returns code.
  int Fail(int code);
  // The code of a call made while not connected.
  int NotConnected() const;
  // The PDU length that limits jobs and responses.
  size_t WorkingPdu() const;
  // When a wait that starts now with its own `timeout` must end: the timeout cut to the deadline.
  Deadline DueIn(std::chrono::milliseconds timeout) const;

  // Runs the read jobs and lists of one call with at most `capacity` requests in flight, the
  // lists' first requests before the jobs; see ReadJobs and ReadJobsAndLists.
  void RunJobs(DrovikReadJob* jobs, int count, DrovikListJob* lists, int list_count, int capacity);
  // Checks a job's items and turns them into *out; kErrInvalidArgument for items that name no
  // area, range or buffer.
  static int TakeJobItems(const DrovikReadItem* items, int count, std::vector<ReadItem>* out);
  // Checks and sends the job at `index` into the free `slot`, or ends it at once (invalid, not
  // connected, too large for the PDU, or a failed send).
  void StartJob(int index, JobWindow::Slot* slot);
  // Waits for the next reply and ends the job it answers, or every job in flight when the
  // connection fails.
  void FinishNextJob();
  // Ends the job of a slot, or takes the piece of its list, with the reply in the window.
  void TakeReply(JobWindow::Slot* slot);
  // Ends the job of a slot with the reply in the window, judged.
  void TakeJobReply(JobWindow::Slot* slot);
  // Checks the list at `index` and sends its first request into the free `slot`, or ends it at
  // once (invalid, not connected, or a failed send).
  void StartList(int index, JobWindow::Slot* slot);
  // Sends the next request of the list at `index` from its `slot`: the first one, or the
  // follow-up for the piece after those its join holds.
  void SendListRequest(JobWindow::Slot* slot, int index, bool follow_up);
  // Takes the piece of a list in the window's reply: asks for the next one, or ends the list.
  void TakeListReply(JobWindow::Slot* slot);
  // Ends the list of a slot with `result`, its block written to the caller's buffer when 0.
  void EndList(JobWindow::Slot* slot, int result);
  // Closes the connection when a call is cut short (by an exception) with jobs still in flight,
  // so that no late reply can be taken for the answer to a later job.
  void AbandonJobs();

  Transport transport_;
  std::string address_;
  uint16_t connection_type_ = DROVIK_CONN_PG;
  uint16_t local_tsap_ = kLocalTsapRackSlot;
  uint16_t remote_tsap_ = 0;
  bool connected_ = false;
  // The end of every wait set by SetDeadline; Deadline::max() when none is set.
  Deadline deadline_ = Deadline::max();
  // The failure that closed the connection or made the last connect fail; 0 when none.
  int closed_by_ = 0;
  int negotiated_pdu_ = 0;
  int granted_jobs_ = 0;
  // The largest TPDU the controller takes, as its connection confirm says.
  size_t tpdu_size_ = kDefaultTpduSize;
  JobWindow window_;
  // Frame buffers kept from PDU to PDU, so that a read allocates nothing once they have grown.
  std::string request_frame_;
  std::string frame_;
};

// Fills a calendar record from the controller clock: month to 0-based, years since 1900,
// weekday 1 = Sunday to 0, day of the year computed.
void ClockToCalendar(const PlcClock& clock, DrovikCalendar* calendar);

}  // namespace drovik

#endif  // DROVIK_CLIENT_H_
