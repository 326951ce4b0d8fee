#include "s7/src/client/client.h"

#include <algorithm>

#include "civil_days.h"
#include "s7/src/client/errors.h"
#include "s7/src/client/response_check.h"
#include "s7/src/codec/clock.h"
#include "s7/src/codec/iso_transport.h"
#include "s7/src/codec/setup.h"

namespace drovik {

namespace {

// Our COTP source reference; the confirm must name it as its destination.
constexpr uint16_t kCotpSourceRef = 0x0001;
// A frame around a PDU: TPKT and the DT header.
constexpr size_t kFrameOverhead = kTpktHeaderSize + kCotpDtSize;

}  // namespace

int Client::SetConnectionType(uint16_t connection_type) {
  connection_type_ = connection_type;
  return connection_type >= 1 && connection_type <= 0xFF ? 0 : kErrInvalidConnectionType;
}

int Client::ConnectTo(std::string_view address, int rack, int slot) {
  if (rack < 0 || rack > kMaxRack || slot < 0 || slot > kMaxSlot) return kErrInvalidRackSlot;
  if (connection_type_ < 1 || connection_type_ > 0xFF) return kErrInvalidConnectionType;
  uint16_t remote = static_cast<uint16_t>((connection_type_ << 8) + rack * 0x20 + slot);
  int rc = SetConnectionParams(address, kLocalTsapRackSlot, remote);
  return rc != 0 ? rc : Connect();
}

int Client::SetConnectionParams(std::string_view address, uint16_t local_tsap,
                                uint16_t remote_tsap) {
  // Recorded even when unusable, so that the next Connect fails on it rather than silently
  // reaching the previous controller.
  address_.assign(address);
  local_tsap_ = local_tsap;
  remote_tsap_ = remote_tsap;
  std::string host;
  uint16_t port;
  return ParseAddress(address, &host, &port);
}

int Client::Connect() {
  Disconnect();
  negotiated_pdu_ = 0;
  granted_jobs_ = 0;
  tpdu_size_ = kDefaultTpduSize;
  std::string host;
  uint16_t port;
  int rc = ParseAddress(address_, &host, &port);
  if (rc != 0) return rc;
  window_.NewConnection();
  rc = transport_.Connect(host, port, DueIn(kConnectTimeout));
  if (rc == 0) rc = IsoConnect();
  if (rc == 0) rc = Negotiate();
  if (rc != 0) return Fail(rc);
  connected_ = true;
  return 0;
}

void Client::Disconnect() {
  transport_.Close();
  connected_ = false;
  closed_by_ = 0;
}

int Client::NotConnected() const {
  return closed_by_ != 0 ? NotConnectedAfter(closed_by_) : kErrNotConnected;
}

int Client::IsoConnect() {
  CotpConnection cr;
  cr.src_ref = kCotpSourceRef;
  cr.tpdu_size = kCotpTpduSize1024;
  cr.calling_tsap = local_tsap_;
  cr.called_tsap = remote_tsap_;
  const Deadline deadline = DueIn(kReplyTimeout);
  int rc = transport_.Send(WrapTpkt(BuildCotpConnection(cr)), deadline);
  std::string frame;
  if (rc == 0) rc = transport_.ReceiveFrame(WorkingPdu() + kFrameOverhead, deadline, &frame);
  // Closed or reset instead of answered: used-up connection resources, a firewall or another
  // service on the port as often as a called TSAP the controller does not accept. Only a
  // disconnect request below is a refusal for certain.
  if (rc == kErrTcpClosed || rc == kErrTcpReset) return kErrIsoClosed;
  if (rc != 0) return rc;
  std::string_view tpdu;
  uint8_t code;
  if (SplitTpkt(frame, &tpdu) != Fault::kNone || PeekCotpCode(tpdu, &code) != Fault::kNone) {
    return kErrIsoFrame;
  }
  if (code == kCotpDr) return kErrIsoRefused;
  CotpConnection cc;
  const Fault fault = ParseCotpConnection(tpdu, &cc);
  if (fault == Fault::kCotpTpduSize) return kErrIsoTpduSize;
  if (fault != Fault::kNone || cc.code != kCotpCc || cc.dst_ref != kCotpSourceRef) {
    return kErrIsoFrame;
  }
  // The confirmed size bounds every TPDU we send; without one, class 0's default holds. A
  // confirm above what we asked for (2048 to 8192 bytes) is held to our own wish.
  tpdu_size_ = size_t{1} << std::min(cc.tpdu_size.value_or(kCotpTpduSizeMin), kCotpTpduSize1024);
  return 0;
}

int Client::Negotiate() {
  uint16_t ref = window_.NextRef();
  std::string response;
  int rc =
      Exchange(ref, BuildSetupJob(ref, kRequestedPduLength, kRequestedParallelJobs), &response);
  if (rc != 0) return rc;
  SetupParams granted;
  rc = ParseSetupResponse(response, ref, &granted);
  if (rc == kErrProtocol) return rc;
  if (rc != 0 || granted.pdu_length < kMinPduLength) return kErrPduNegotiation;
  negotiated_pdu_ = granted.pdu_length;
  // The calling field is how many jobs we may have open at once. A controller that grants none
  // still answers one at a time; one that grants more than asked is held to our own wish.
  granted_jobs_ = std::clamp<int>(granted.max_amq_calling, 1, kRequestedParallelJobs);
  return 0;
}

void Client::SetDeadline(int32_t milliseconds) {
  deadline_ = milliseconds < 0
                  ? Deadline::max()
                  : std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

Deadline Client::DueIn(std::chrono::milliseconds timeout) const {
  return std::min(std::chrono::steady_clock::now() + timeout, deadline_);
}

size_t Client::WorkingPdu() const {
  // Before negotiation, and when a controller grants more than asked, our own request bounds
  // what we send and accept.
  if (negotiated_pdu_ == 0) return kRequestedPduLength;
  return std::min<size_t>(negotiated_pdu_, kRequestedPduLength);
}

int Client::Exchange(uint16_t ref, std::string_view request, std::string* response) {
  const Deadline deadline = DueIn(kReplyTimeout);
  int rc = SendPdu(request, deadline);
  if (rc != 0) return rc;
  rc = ReceiveReply(ref, deadline, response);
  if (rc == 0) window_.MarkAnswered(ref);
  return rc;
}

int Client::ReceiveReply(uint16_t ref, Deadline deadline, std::string* response) {
  uint16_t got = 0;
  int rc = 0;
  do {
    rc = ReceivePdu(deadline, response);
  } while (rc == 0 && PeekPduRef(*response, &got) && got != ref && window_.WasAnswered(got));
  return rc;
}

int Client::SendPdu(std::string_view request, Deadline deadline) {
  // A request longer than a TPDU the controller takes goes out in segments, the last one
  // marked as the end of the request.
  const size_t segment = tpdu_size_ - kCotpDtSize;
  request_frame_.clear();
  do {
    const size_t n = std::min(segment, request.size());
    AppendDataFrame(request.substr(0, n), n == request.size(), &request_frame_);
    request.remove_prefix(n);
  } while (!request.empty());
  return transport_.Send(request_frame_, deadline);
}

int Client::ReceivePdu(Deadline deadline, std::string* response) {
  response->clear();
  bool complete = false;
  while (!complete) {
    int rc = transport_.ReceiveFrame(WorkingPdu() + kFrameOverhead, deadline, &frame_);
    if (rc != 0) return rc;
    std::string_view tpdu;
    uint8_t code;
    if (SplitTpkt(frame_, &tpdu) != Fault::kNone || PeekCotpCode(tpdu, &code) != Fault::kNone) {
      return kErrIsoFrame;
    }
    if (code == kCotpDr) return kErrTcpClosed;
    if (AppendDataSegment(tpdu, WorkingPdu(), response, &complete) != Fault::kNone) {
      return kErrIsoFrame;
    }
  }
  return 0;
}

int Client::Fail(int code) {
  const bool replies_owed = window_.FailInFlight(code) > 0;
  if (replies_owed || IsConnectionFatal(code)) {
    Disconnect();
    closed_by_ = code;
  }
  return code;
}

int Client::GetPlcDateTime(DrovikCalendar* calendar) {
  if (calendar == nullptr) return kErrInvalidArgument;
  if (!connected_) return NotConnected();
  uint16_t ref = window_.NextRef();
  std::string response;
  int rc = Exchange(ref, BuildReadClockJob(ref), &response);
  if (rc != 0) return Fail(rc);
  PlcClock clock;
  rc = ParseReadClockResponse(response, ref, &clock);
  if (rc != 0) return Fail(rc);
  ClockToCalendar(clock, calendar);
  return 0;
}

void ClockToCalendar(const PlcClock& clock, DrovikCalendar* calendar) {
  static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  DrovikCalendar c{};
  c.Sec = clock.second;
  c.Min = clock.minute;
  c.Hour = clock.hour;
  c.MDay = clock.day;
  c.Mon = clock.month - 1;
  c.Year = clock.year - 1900;
  const bool month_valid = clock.month >= 1 && clock.month <= 12;
  if (clock.weekday >= 1 && clock.weekday <= 7) {
    c.WDay = clock.weekday - 1;
  } else if (month_valid) {
    // 1970-01-01 was a Thursday (4).
    int64_t days = kelvarn::calendar::DaysFromCivil(clock.year, clock.month, clock.day);
    c.WDay = static_cast<int32_t>(((days % 7) + 11) % 7);
  }
  if (month_valid) {
    c.YDay = kDaysBefore[clock.month - 1] + clock.day - 1 +
             (clock.month > 2 && kelvarn::calendar::IsLeapYear(clock.year) ? 1 : 0);
  }
  c.IsDst = 0;
  *calendar = c;
}

}  // namespace drovik
