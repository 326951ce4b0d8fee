#include "s7/src/client/transport.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "s7/src/client/errors.h"
#include "s7/src/codec/iso_transport.h"
#include "s7/src/codec/protocol.h"

namespace drovik {

namespace {

// A name lookup that may outlive the caller who asked for it. The caller stops waiting at its
// deadline; the lookup thread holds its own share of this record, so that it can still store a
// late answer here after the caller (and the client) are gone. The process may end while the
// thread is still blocked in the resolver: it touches nothing but this record.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int result = kErrTcpHostNotFound;
  uint32_t address = 0;
};

void RunLookup(const std::shared_ptr<PendingLookup>& pending, const std::string& host) {
  // The thread's own share of the socket layer keeps it usable while the lookup runs, even when
  // the client that asked has given back its share.
  const bool started = StartSockets();
  uint32_t address = 0;
  const int result = ResolveIpv4(host, false, &address);
  if (started) StopSockets();
  std::lock_guard<std::mutex> lock(pending->mutex);
  pending->result = result;
  pending->address = address;
  pending->done = true;
  pending->finished.notify_all();
}

// The address of `host` before the deadline. An address in numbers is taken at once; a name is
// looked up on a thread of its own, since a resolver that does not answer would otherwise hold
// the caller for its own timeouts (10 s and more per attempt). Returns 0, kErrTcpHostNotFound,
// kErrTcpLookupTimeout or kErrTcpSocket (no thread to be had).
int LookUpHost(const std::string& host, Deadline deadline, uint32_t* address) {
  if (ResolveIpv4(host, true, address) == 0) return 0;
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, host] { RunLookup(pending, host); }).detach();
  } catch (const std::system_error&) {
    return kErrTcpSocket;
  }
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; })) {
    return kErrTcpLookupTimeout;
  }
  if (pending->result == 0) *address = pending->address;
  return pending->result;
}

}  // namespace

int ParseAddress(std::string_view text, std::string* host, uint16_t* port) {
  size_t colon = text.rfind(':');
  std::string_view name = text.substr(0, colon);
  uint32_t value = kIsoTcpPort;
  if (colon != std::string_view::npos) {
    std::string_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return kErrInvalidAddress;
    value = 0;
    for (char ch : digits) {
      if (ch < '0' || ch > '9') return kErrInvalidAddress;
      value = value * 10 + static_cast<uint32_t>(ch - '0');
    }
    if (value == 0 || value > 65535) return kErrInvalidAddress;
  }
  if (name.empty() || name.find_first_of(" \t:") != std::string_view::npos) {
    return kErrInvalidAddress;
  }
  host->assign(name);
  *port = static_cast<uint16_t>(value);
  return 0;
}

// Each client takes its own share of the socket layer, which counts its users per process.
Transport::Transport() : sockets_started_(StartSockets()) {}

Transport::~Transport() {
  Close();
  if (sockets_started_) StopSockets();
}

void Transport::Close() {
  received_begin_ = received_end_ = 0;
  if (!open_) return;
  CloseSocket(socket_);
  open_ = false;
}

int Transport::Connect(const std::string& host, uint16_t port, Deadline deadline) {
  Close();
  if (!sockets_started_) return kErrTcpSocket;
  // A connect to a nearby device may complete at once: a deadline already passed must not let it.
  if (std::chrono::steady_clock::now() >= deadline) return kErrTcpConnectTimeout;
  // The lookup of a host name counts against the connect deadline.
  uint32_t address = 0;
  int rc = LookUpHost(host, deadline, &address);
  if (rc != 0) return rc;
  const int full = static_cast<int>(kReplyTimeout.count());
  rc = ConnectSocket(address, port, deadline, full, &socket_);
  if (rc != 0) return rc;
  receive_timeout_ms_ = send_timeout_ms_ = full;
  open_ = true;
  return 0;
}

int Transport::ArmTimeout(SocketTimeout which, int* current_ms, Deadline deadline) {
  const int ms = MillisecondsLeft(deadline);
  if (ms <= 0) return kErrTcpReplyTimeout;
  // The timeout already set may end the call at most kTimeoutSlack after the deadline, never
  // before it; a reply that arrives in one piece thus costs no extra call here.
  if (*current_ms >= ms && *current_ms - ms <= kTimeoutSlack.count()) return 0;
  if (!SetSocketTimeout(socket_, which, ms)) return kErrTcpSocket;
  *current_ms = ms;
  return 0;
}

int Transport::Send(std::string_view bytes, Deadline deadline) {
  if (!open_) return kErrNotConnected;
  while (!bytes.empty()) {
    int rc = ArmTimeout(SocketTimeout::kSend, &send_timeout_ms_, deadline);
    if (rc != 0) return rc;
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 65536));
    const int sent = SendSome(socket_, bytes.data(), chunk, &rc);
    if (sent < 0) return rc;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return 0;
}

int Transport::ReceiveExactly(size_t n, Deadline deadline, char* out) {
  size_t got = 0;
  while (got < n) {
    if (received_begin_ < received_end_) {
      const size_t take = std::min(n - got, received_end_ - received_begin_);
      std::memcpy(out + got, received_ + received_begin_, take);
      received_begin_ += take;
      got += take;
      continue;
    }
    int rc = ArmTimeout(SocketTimeout::kReceive, &receive_timeout_ms_, deadline);
    if (rc != 0) return rc;
    const int r = ReceiveSome(socket_, received_, static_cast<int>(sizeof received_), &rc);
    if (r < 0) return rc;
    if (r == 0) return kErrTcpClosed;
    received_begin_ = 0;
    received_end_ = static_cast<size_t>(r);
  }
  return 0;
}

int Transport::ReceiveFrame(size_t max_frame, Deadline deadline, std::string* frame) {
  if (!open_) return kErrNotConnected;
  char header[kTpktHeaderSize];
  int rc = ReceiveExactly(sizeof header, deadline, header);
  if (rc != 0) return rc;
  size_t length = 0;
  if (ParseTpktHeader(std::string_view(header, sizeof header), max_frame, &length) !=
      Fault::kNone) {
    return kErrIsoFrame;
  }
  frame->assign(header, sizeof header);
  frame->resize(length);
  return ReceiveExactly(length - sizeof header, deadline, frame->data() + sizeof header);
}

}  // namespace drovik
