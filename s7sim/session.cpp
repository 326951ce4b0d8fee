#include "s7sim/session.h"

#include <algorithm>
#include <chrono>
#include <string>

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

// Changes an answer as the faults say for job number `job`. Both fields sit at the same offsets
// in every header type: PDU reference at 4, data length at 8.
void SpoilAnswer(const TSimFaults& faults, int job, std::string* pdu) {
  auto add_to_field = [pdu](size_t offset, uint16_t delta) {
    uint16_t value = static_cast<uint16_t>((static_cast<uint8_t>((*pdu)[offset]) << 8) |
                                           static_cast<uint8_t>((*pdu)[offset + 1]));
    value = static_cast<uint16_t>(value + delta);
    (*pdu)[offset] = static_cast<char>(value >> 8);
    (*pdu)[offset + 1] = static_cast<char>(value & 0xFF);
  };
  if (job == faults.WrongPduRef) add_to_field(4, 1);
  if (job == faults.MalformedReply) add_to_field(8, 1);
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

}  // namespace

TSessionEnd ServeConnection(int fd, const TSimConfig& config, bool refuse, const TStopSignal& stop,
                            TRequestLog* log) {
  const TSimFaults& faults = config.Faults;
  bool reset = false;
  auto end = [&reset] { return reset ? TSessionEnd::Reset : TSessionEnd::Close; };
  TStreamReader reader(fd);
  // Kept for the whole connection, so that a job allocates little once they have grown.
  std::string frame, pdu, frames;
  std::string_view tpdu;
  if (!ReadTpdu(&reader, &frame, &tpdu) || refuse) return end();
  TConnectAnswer connect = AnswerConnectRequest(config, tpdu);
  if (connect.Verdict == TConnectVerdict::Close) return end();
  // The connection confirm is job 0: only the delay applies to it.
  if (!SendAnswer(fd, faults, 0, WrapTpkt(connect.Tpdu), stop, &reset) ||
      connect.Verdict == TConnectVerdict::Disconnect) {
    return end();
  }
  TSessionState state;
  bool stalled = false;
  const size_t max_tpdu = faults.TpduLimit > 0 ? connect.TpduSize : 0;
  for (int job = 1; ReadPdu(&reader, max_tpdu, &frame, &pdu); ++job) {
    if (log != nullptr) log->Add(pdu);
    if (IsPastLimit(faults.CloseAfterJobs, job)) break;
    const bool multi_item = IsMultiItemRead(pdu);
    if (multi_item && faults.MultiItemReply == TMultiItemReply::Close) break;
    // Read on, never answer.
    if (stalled || IsPastLimit(faults.StopAfterJobs, job)) continue;
    if (multi_item && faults.MultiItemReply == TMultiItemReply::Silence) continue;
    std::optional<std::string> answer = AnswerPdu(config, &state, pdu);
    if (!answer) break;
    SpoilAnswer(faults, job, &*answer);
    FramePdu(*answer, connect.TpduSize, faults, &frames);
    if (job == faults.StallInReply) {
      if (stop.WaitFor(std::chrono::milliseconds(faults.StallMs))) break;
      WriteAll(fd, std::string_view(frames).substr(0, frames.size() / 2));
      stalled = true;
      continue;
    }
    if (!SendAnswer(fd, faults, job, frames, stop, &reset)) break;
  }
  return end();
}

}  // namespace s7sim
