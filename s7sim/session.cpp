#include "s7sim/session.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "s7/src/codec/iso_transport.h"
#include "s7sim/connect_answer.h"
#include "s7sim/pdu_answer.h"
#include "s7sim/socket_io.h"

namespace s7sim {
namespace {

using namespace drovik;

// The largest request accepted, joined from segments; larger ones end the connection. The S7
// layer answers requests beyond the negotiated PDU with an error of its own.
constexpr size_t kMaxJoinedPdu = 65535;

// How long the out_of_order fault waits for more jobs after the first of a batch: long enough
// for requests sent back to back to arrive, short enough to add little to a run.
constexpr std::chrono::milliseconds kOutOfOrderWait(10);

// How far ahead the stream is looked at for requests already sent: 64 jobs of the largest PDU.
constexpr size_t kMaxLookAhead = 64 * 1024;

// One frame read in two steps into *frame, which is reused from frame to frame: the TPKT
// header, then the length it announces. Gives the TPDU, a view into *frame.
bool ReadTpdu(TStreamReader* reader, std::string* frame, std::string_view* tpdu) {
  size_t length = 0;
  frame->clear();
  if (!reader->Read(kTpktHeaderSize, frame)) return false;
  if (ParseTpktHeader(*frame, kTpktMaxLength, &length) != Fault::kNone) return false;
  if (!reader->Read(length - kTpktHeaderSize, frame)) return false;
  *tpdu = std::string_view(*frame).substr(kTpktHeaderSize);
  return true;
}

// Reads DT TPDUs until one carries EOT and gives the joined S7 PDU. False when the client
// disconnects (DR or end of stream), sends anything but data, or a TPDU longer than
// max_tpdu (0: any length).
bool ReadPdu(TStreamReader* reader, size_t max_tpdu, std::string* frame, std::string* pdu) {
  pdu->clear();
  bool complete = false;
  while (!complete) {
    std::string_view tpdu;
    if (!ReadTpdu(reader, frame, &tpdu)) return false;
    if (max_tpdu > 0 && tpdu.size() > max_tpdu) return false;
    if (AppendDataSegment(tpdu, kMaxJoinedPdu, pdu, &complete) != Fault::kNone) return false;
  }
  return true;
}

// The frames of one S7 PDU, in segments of at most tpdu_size bytes each (and of at most the
// segment_size fault's share of the PDU), into *frames.
void FramePdu(std::string_view pdu, size_t tpdu_size, const TSimFaults& faults,
              std::string* frames) {
  size_t chunk = tpdu_size - kCotpDtSize;
  if (faults.SegmentSize > 0) chunk = std::min(chunk, static_cast<size_t>(faults.SegmentSize));
  frames->clear();
  do {
    size_t n = std::min(chunk, pdu.size());
    AppendDataFrame(pdu.substr(0, n), n == pdu.size(), frames);
    pdu.remove_prefix(n);
  } while (!pdu.empty());
}

// Fields of an S7 header that the faults change. Both sit at the same offsets in every header
// type.
constexpr size_t kPduRefOffset = 4;
constexpr size_t kDataLengthOffset = 8;

uint16_t GetField(const std::string& pdu, size_t offset) {
  return static_cast<uint16_t>((static_cast<uint8_t>(pdu[offset]) << 8) |
                               static_cast<uint8_t>(pdu[offset + 1]));
}

void SetField(std::string* pdu, size_t offset, uint16_t value) {
  (*pdu)[offset] = static_cast<char>(value >> 8);
  (*pdu)[offset + 1] = static_cast<char>(value & 0xFF);
}

// Changes an answer as the faults say for job number `job`.
void SpoilAnswer(const TSimFaults& faults, int job, std::string* pdu) {
  auto add_to_field = [pdu](size_t offset, uint16_t delta) {
    SetField(pdu, offset, static_cast<uint16_t>(GetField(*pdu, offset) + delta));
  };
  if (job == faults.WrongPduRef) add_to_field(kPduRefOffset, 1);
  if (job == faults.MalformedReply) add_to_field(kDataLengthOffset, 1);
}

// Sends the frames of one answer; false when the connection must end. Sets *reset when the
// reset fault cut the answer.
bool SendAnswer(int fd, const TSimFaults& faults, int job, std::string_view frames,
                const TStopSignal& stop, bool* reset) {
  if (faults.DelayMs > 0 && stop.WaitFor(std::chrono::milliseconds(faults.DelayMs))) return false;
  if (job > 0 && job == faults.ResetInReply) {
    WriteAll(fd, frames.substr(0, frames.size() / 2));
    *reset = true;
    return false;
  }
  if (!faults.Dribble) return WriteAll(fd, frames);
  for (char byte : frames) {
    if (!WriteAll(fd, std::string_view(&byte, 1))) return false;
    // A pause makes each byte a segment of its own instead of one coalesced write.
    if (stop.WaitFor(std::chrono::milliseconds(1))) return false;
  }
  return true;
}

bool IsPastLimit(int limit, int job) { return limit >= 0 && job > limit; }

// The number of requests complete at the start of `bytes`: frames whose DT TPDU carries EOT.
// Stops at the first frame that is incomplete or broken; reading it will tell.
size_t CountCompleteRequests(std::string_view bytes) {
  size_t count = 0;
  size_t length = 0;
  while (bytes.size() >= kTpktHeaderSize &&
         ParseTpktHeader(bytes.substr(0, kTpktHeaderSize), kTpktMaxLength, &length) ==
             Fault::kNone &&
         bytes.size() >= length) {
    std::string_view payload;
    bool eot = false;
    std::string_view tpdu = bytes.substr(kTpktHeaderSize, length - kTpktHeaderSize);
    if (ParseDataTpdu(tpdu, &payload, &eot) != Fault::kNone) break;
    if (eot) ++count;
    bytes.remove_prefix(length);
  }
  return count;
}

// An answer waiting to be sent, with the number and the PDU reference of the job it answers.
struct THeldAnswer {
  int Job = 0;
  uint16_t Ref = 0;
  std::string Pdu;
};

// One connection. Jobs are read, checked against the faults and answered in order of arrival;
// the out_of_order fault first gathers the jobs in flight and answers them last first.
class TSession {
 public:
  TSession(int fd, const TSimConfig& config, const TStopSignal& stop, TRequestLog* log)
      : fd_(fd), config_(config), faults_(config.Faults), stop_(stop), log_(log), reader_(fd) {}

  TSessionEnd Serve(bool refuse) {
    if (Connect(refuse)) ServeJobs();
    return reset_ ? TSessionEnd::Reset : TSessionEnd::Close;
  }

 private:
  // What became of a job that was read.
  enum class TTaken { Held, Unanswered, Close };

  bool Connect(bool refuse) {
    std::string_view tpdu;
    if (!ReadTpdu(&reader_, &frame_, &tpdu) || refuse) return false;
    TConnectAnswer connect = AnswerConnectRequest(config_, tpdu);
    if (connect.Verdict == TConnectVerdict::Close) return false;
    // The connection confirm is job 0: only the delay applies to it.
    if (!SendAnswer(fd_, faults_, 0, WrapTpkt(connect.Tpdu), stop_, &reset_) ||
        connect.Verdict == TConnectVerdict::Disconnect) {
      return false;
    }
    tpdu_size_ = connect.TpduSize;
    max_tpdu_ = faults_.TpduLimit > 0 ? connect.TpduSize : 0;
    return true;
  }

  void ServeJobs() {
    while (ReadJob()) {
      if (TakeJob() == TTaken::Close) return;
      // The setup is answered alone; after it, out_of_order and swap_refs gather the jobs in
      // flight.
      if (GathersJobs() && state_.SetupDone && !CollectJobs()) return;
      if (!SendHeld()) return;
    }
  }

  // Reads the next job; false when the client went away or sent something broken.
  bool ReadJob() {
    if (!ReadPdu(&reader_, max_tpdu_, &frame_, &pdu_)) return false;
    ++job_;
    if (log_ != nullptr) log_->Add(pdu_);
    return true;
  }

  // Applies the faults to the job just read and holds its answer, if it gets one.
  TTaken TakeJob() {
    if (IsPastLimit(faults_.CloseAfterJobs, job_) || ExceedsGrant()) return TTaken::Close;
    const bool multi_item = IsMultiItemRead(pdu_);
    if (multi_item && faults_.MultiItemReply == TMultiItemReply::Close) return TTaken::Close;
    // Read on, never answer.
    if (stalled_ || IsPastLimit(faults_.StopAfterJobs, job_)) return TTaken::Unanswered;
    if (multi_item && faults_.MultiItemReply == TMultiItemReply::Silence) {
      return TTaken::Unanswered;
    }
    std::optional<std::string> answer = AnswerPdu(config_, &state_, pdu_);
    if (!answer) return TTaken::Close;
    if (held_count_ == held_.size()) held_.emplace_back();
    THeldAnswer& held = held_[held_count_++];
    held.Job = job_;
    held.Ref = GetField(*answer, kPduRefOffset);
    held.Pdu = std::move(*answer);
    SpoilAnswer(faults_, job_, &held.Pdu);
    return TTaken::Held;
  }

  // True when the client keeps more jobs in flight than the setup granted: the one just read,
  // those held unanswered, and the requests already complete in the stream. A client that sends
  // a job only after the reply that frees its slot can never come above the grant here,
  // whatever the timing; one that breaks the rule may pass unseen when its requests come late.
  bool ExceedsGrant() {
    if (!state_.SetupDone) return false;
    const size_t in_flight = held_count_ + 1;
    reader_.Peek(kMaxLookAhead, &look_ahead_);
    return in_flight + CountCompleteRequests(look_ahead_) >
           static_cast<size_t>(state_.ParallelJobs);
  }

  // Reads more jobs for out_of_order and swap_refs until as many as granted have arrived in this
  // batch or kOutOfOrderWait has passed since its first. False when the connection must end.
  bool CollectJobs() {
    using std::chrono::steady_clock;
    const steady_clock::time_point deadline = steady_clock::now() + kOutOfOrderWait;
    for (int arrived = 1; arrived < state_.ParallelJobs; ++arrived) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0 || !reader_.WaitReadable(static_cast<int>(left.count()))) break;
      if (!ReadJob() || TakeJob() == TTaken::Close) return false;
    }
    return true;
  }

  // Sends the held answers, last first under out_of_order and swap_refs, the first sent under
  // swap_refs carrying the reference of the job that came first. False when the connection must
  // end.
  bool SendHeld() {
    const size_t count = held_count_;
    held_count_ = 0;
    if (GathersJobs()) std::reverse(held_.begin(), held_.begin() + count);
    if (faults_.SwapRefs && count >= 2)
      SetField(&held_[0].Pdu, kPduRefOffset, held_[count - 1].Ref);
    for (size_t i = 0; i < count && !stalled_; ++i) {
      const THeldAnswer& answer = held_[i];
      FramePdu(answer.Pdu, tpdu_size_, faults_, &frames_);
      if (answer.Job == faults_.StallInReply) {
        if (stop_.WaitFor(std::chrono::milliseconds(faults_.StallMs))) return false;
        WriteAll(fd_, std::string_view(frames_).substr(0, frames_.size() / 2));
        stalled_ = true;
        continue;
      }
      const int sends = answer.Job == faults_.DuplicateReply ? 2 : 1;
      for (int n = 0; n < sends; ++n) {
        if (!SendAnswer(fd_, faults_, answer.Job, frames_, stop_, &reset_)) return false;
      }
    }
    return true;
  }

  // True when the jobs in flight are gathered and answered together (out_of_order, swap_refs).
  bool GathersJobs() const { return faults_.OutOfOrder || faults_.SwapRefs; }

  const int fd_;
  const TSimConfig& config_;
  const TSimFaults& faults_;
  const TStopSignal& stop_;
  TRequestLog* const log_;
  TStreamReader reader_;
  TSessionState state_;
  size_t tpdu_size_ = 1024;
  size_t max_tpdu_ = 0;  // the longest TPDU taken, 0: any
  int job_ = 0;
  bool stalled_ = false;
  bool reset_ = false;
  // Kept for the whole connection, so that a job allocates little once they have grown.
  std::string frame_, pdu_, look_ahead_, frames_;
  std::vector<THeldAnswer> held_;  // the first held_count_ wait to be sent
  size_t held_count_ = 0;
};

}  // namespace

TSessionEnd ServeConnection(int fd, const TSimConfig& config, bool refuse, const TStopSignal& stop,
                            TRequestLog* log) {
  return TSession(fd, config, stop, log).Serve(refuse);
}

}  // namespace s7sim
