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

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace drovik {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
int LastSocketError() { return WSAGetLastError(); }
void CloseSocket(Socket s) { closesocket(s); }
constexpr int kErrWouldBlock = WSAEWOULDBLOCK;
constexpr int kErrInProgress = WSAEWOULDBLOCK;  // what a non-blocking connect reports
constexpr int kErrInterrupted = WSAEINTR;
constexpr int kSendFlags = 0;
#else
using Socket = int;
int LastSocketError() { return errno; }
void CloseSocket(Socket s) { ::close(s); }
constexpr int kErrWouldBlock = EWOULDBLOCK;
constexpr int kErrInProgress = EINPROGRESS;
constexpr int kErrInterrupted = EINTR;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed peer gives EPIPE, not a signal
#endif

Socket AsSocket(uintptr_t s) { return static_cast<Socket>(s); }

// Maps an OS socket error to the library's TCP codes.
int MapSocketError(int err, bool connecting) {
#ifdef _WIN32
  switch (err) {
    case WSAECONNREFUSED:
      return kErrTcpRefused;
    case WSAETIMEDOUT:
      return connecting ? kErrTcpConnectTimeout : kErrTcpReplyTimeout;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAEHOSTDOWN:
    case WSAENETDOWN:
      return kErrTcpUnreachable;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
      return kErrTcpReset;
    case WSAESHUTDOWN:
    case WSAENOTCONN:
      return kErrTcpClosed;
    default:
      return kErrTcpSocket;
  }
#else
  switch (err) {
    case ECONNREFUSED:
      return kErrTcpRefused;
    case ETIMEDOUT:
      return connecting ? kErrTcpConnectTimeout : kErrTcpReplyTimeout;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN:
      return kErrTcpUnreachable;
    case ECONNRESET:
    case ECONNABORTED:
    case ENETRESET:
      return kErrTcpReset;
    case EPIPE:
    case ENOTCONN:
      return kErrTcpClosed;
    default:
      return kErrTcpSocket;
  }
#endif
}

// Rounded up, so that a wait or a socket timeout of this length never ends before the deadline.
int MillisecondsLeft(Deadline deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Waits until a connecting socket is writable (connected or failed) or the deadline passes.
// Returns 1 when ready, 0 on timeout, -1 on error (error in *err).
int WaitWritable(Socket s, Deadline deadline, int* err) {
  for (;;) {
    int ms = MillisecondsLeft(deadline);
#ifdef _WIN32
    fd_set io, ex;
    FD_ZERO(&io);
    FD_ZERO(&ex);
    FD_SET(s, &io);
    FD_SET(s, &ex);  // a failed non-blocking connect is reported here on Windows
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    int n = select(0, nullptr, &io, &ex, &tv);
    if (n > 0 && FD_ISSET(s, &ex)) {
      int so_error = 0;
      int len = sizeof so_error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
      *err = so_error != 0 ? so_error : WSAECONNRESET;
      return -1;
    }
#else
    pollfd p{s, POLLOUT, 0};
    int n = poll(&p, 1, ms);
#endif
    if (n > 0) return 1;
    if (n == 0) return 0;
    *err = LastSocketError();
    if (*err != kErrInterrupted) return -1;
  }
}

// Back to blocking mode once connected: each send and recv then waits inside the one call,
// bounded by the socket's own timeout, instead of a wait call followed by the transfer.
bool MakeBlocking(Socket s) {
#ifdef _WIN32
  u_long non_blocking = 0;
  return ioctlsocket(s, FIONBIO, &non_blocking) == 0;
#else
  int flags = fcntl(s, F_GETFL, 0);
  return flags >= 0 && fcntl(s, F_SETFL, flags & ~O_NONBLOCK) == 0;
#endif
}

bool SetSocketTimeout(Socket s, int option, int ms) {
#ifdef _WIN32
  DWORD value = static_cast<DWORD>(ms);
#else
  timeval value{ms / 1000, (ms % 1000) * 1000};
#endif
  return setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) ==
         0;
}

// What a blocking call reports when its socket timeout ran out.
bool IsTimedOut(int err) {
#ifdef _WIN32
  return err == WSAETIMEDOUT;
#else
  return err == EAGAIN || err == EWOULDBLOCK;
#endif
}

// The IPv4 address of `host` by the system's resolver; numeric_only asks for no name service.
// Returns 0, or kErrTcpHostNotFound.
int Resolve(const std::string& host, bool numeric_only, sockaddr_in* address) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = numeric_only ? AI_NUMERICHOST : 0;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return kErrTcpHostNotFound;
  }
  std::memcpy(address, found->ai_addr, sizeof *address);
  freeaddrinfo(found);
  return 0;
}

// A name lookup that may outlive the caller who asked for it. The caller stops waiting at its
// deadline; the lookup thread holds its own share of this record, so that it can still store a
// late answer here after the caller (and the client) are gone. The process may end while the
// thread is still blocked in the resolver: it touches nothing but this record.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int result = kErrTcpHostNotFound;
  sockaddr_in address{};
};

void RunLookup(const std::shared_ptr<PendingLookup>& pending, const std::string& host) {
#ifdef _WIN32
  // Winsock's own count of users keeps it loaded while the lookup runs, even when the client
  // that asked has cleaned up its share.
  WSADATA data;
  const bool started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
  sockaddr_in address{};
  const int result = Resolve(host, false, &address);
#ifdef _WIN32
  if (started) WSACleanup();
#endif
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
int LookUpHost(const std::string& host, Deadline deadline, sockaddr_in* address) {
  if (Resolve(host, true, address) == 0) return 0;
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

Transport::Transport() {
#ifdef _WIN32
  // Winsock counts start-ups per process, so each client starts and cleans up its own.
  WSADATA data;
  winsock_started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
}

Transport::~Transport() {
  Close();
#ifdef _WIN32
  if (winsock_started_) WSACleanup();
#endif
}

void Transport::Close() {
  received_begin_ = received_end_ = 0;
  if (!open_) return;
  CloseSocket(AsSocket(socket_));
  open_ = false;
}

int Transport::Connect(const std::string& host, uint16_t port) {
  Close();
#ifdef _WIN32
  if (!winsock_started_) return kErrTcpSocket;
#endif
  // The lookup of a host name counts against the connect deadline.
  Deadline deadline = std::chrono::steady_clock::now() + kConnectTimeout;
  sockaddr_in address;
  int rc = LookUpHost(host, deadline, &address);
  if (rc != 0) return rc;
  address.sin_port = htons(port);

  Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#ifdef _WIN32
  if (s == INVALID_SOCKET) return kErrTcpSocket;
  u_long non_blocking = 1;
  bool configured = ioctlsocket(s, FIONBIO, &non_blocking) == 0;
#else
  if (s < 0) return kErrTcpSocket;
  int flags = fcntl(s, F_GETFL, 0);
  bool configured = flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0 &&
                    fcntl(s, F_SETFD, FD_CLOEXEC) == 0;
#endif
  // Requests are small and answered one at a time: send each at once.
  int one = 1;
  configured = configured && setsockopt(s, IPPROTO_TCP, TCP_NODELAY,
                                        reinterpret_cast<const char*>(&one), sizeof one) == 0;
  if (!configured) {
    CloseSocket(s);
    return kErrTcpSocket;
  }

  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int err = LastSocketError();
    if (err != kErrInProgress && err != kErrWouldBlock) {
      CloseSocket(s);
      return MapSocketError(err, true);
    }
    int ready = WaitWritable(s, deadline, &err);
    if (ready == 0) {
      CloseSocket(s);
      return kErrTcpConnectTimeout;
    }
    if (ready > 0) {
      int so_error = 0;
      socklen_t len = sizeof so_error;
      if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0) {
        so_error = LastSocketError();
      }
      err = so_error;
    }
    if (err != 0) {
      CloseSocket(s);
      return MapSocketError(err, true);
    }
  }
  const int full = static_cast<int>(kReplyTimeout.count());
  if (!MakeBlocking(s) || !SetSocketTimeout(s, SO_RCVTIMEO, full) ||
      !SetSocketTimeout(s, SO_SNDTIMEO, full)) {
    CloseSocket(s);
    return kErrTcpSocket;
  }
  receive_timeout_ms_ = send_timeout_ms_ = full;
  socket_ = static_cast<uintptr_t>(s);
  open_ = true;
  return 0;
}

int Transport::ArmTimeout(int option, int* current_ms, Deadline deadline) {
  const int ms = MillisecondsLeft(deadline);
  if (ms <= 0) return kErrTcpReplyTimeout;
  // The timeout already set may end the call at most kTimeoutSlack after the deadline, never
  // before it; a reply that arrives in one piece thus costs no extra call here.
  if (*current_ms >= ms && *current_ms - ms <= kTimeoutSlack.count()) return 0;
  if (!SetSocketTimeout(AsSocket(socket_), option, ms)) return kErrTcpSocket;
  *current_ms = ms;
  return 0;
}

int Transport::Send(std::string_view bytes, Deadline deadline) {
  if (!open_) return kErrNotConnected;
  Socket s = AsSocket(socket_);
  while (!bytes.empty()) {
    int rc = ArmTimeout(SO_SNDTIMEO, &send_timeout_ms_, deadline);
    if (rc != 0) return rc;
    int chunk = static_cast<int>(std::min<size_t>(bytes.size(), 65536));
    auto n = ::send(s, bytes.data(), chunk, kSendFlags);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    int err = LastSocketError();
    if (err == kErrInterrupted) continue;
    return IsTimedOut(err) ? kErrTcpReplyTimeout : MapSocketError(err, false);
  }
  return 0;
}

int Transport::ReceiveExactly(size_t n, Deadline deadline, char* out) {
  Socket s = AsSocket(socket_);
  size_t got = 0;
  while (got < n) {
    if (received_begin_ < received_end_) {
      const size_t take = std::min(n - got, received_end_ - received_begin_);
      std::memcpy(out + got, received_ + received_begin_, take);
      received_begin_ += take;
      got += take;
      continue;
    }
    int rc = ArmTimeout(SO_RCVTIMEO, &receive_timeout_ms_, deadline);
    if (rc != 0) return rc;
    auto r = ::recv(s, received_, static_cast<int>(sizeof received_), 0);
    if (r > 0) {
      received_begin_ = 0;
      received_end_ = static_cast<size_t>(r);
      continue;
    }
    if (r == 0) return kErrTcpClosed;
    int err = LastSocketError();
    if (err == kErrInterrupted) continue;
    return IsTimedOut(err) ? kErrTcpReplyTimeout : MapSocketError(err, false);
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
