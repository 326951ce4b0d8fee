// The socket seam on BSD sockets (Linux and other POSIX systems).
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "s7/src/client/errors.h"
#include "s7/src/client/socket.h"

namespace drovik {
namespace {

int AsFd(SocketHandle socket) { return static_cast<int>(socket); }

// Maps an OS socket error to the library's TCP codes.
int MapSocketError(int err, bool connecting) {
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
}

// What a send or receive failure means; a blocking call whose socket timeout ran out reports
// EAGAIN.
int TransferError(int err) {
  return err == EAGAIN || err == EWOULDBLOCK ? kErrTcpReplyTimeout : MapSocketError(err, false);
}

// Waits until a connecting socket is writable (connected or failed) or the deadline passes.
// Returns 1 when ready, 0 on timeout, -1 on error (error in *err).
int WaitWritable(int fd, Deadline deadline, int* err) {
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    int n = poll(&p, 1, MillisecondsLeft(deadline));
    if (n > 0) return 1;
    if (n == 0) return 0;
    *err = errno;
    if (*err != EINTR) return -1;
  }
}

// Non-blocking for the connect, so that it can be bounded by the deadline; never inherited; and
// with requests small and answered one at a time, each sent at once.
bool ConfigureForConnect(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  int one = 1;
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 &&
         setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

// 0 when the connect started on fd completed before the deadline, else a TCP error code.
int FinishConnect(int fd, Deadline deadline) {
  int err = errno;
  if (err != EINPROGRESS && err != EWOULDBLOCK) return MapSocketError(err, true);
  int ready = WaitWritable(fd, deadline, &err);
  if (ready == 0) return kErrTcpConnectTimeout;
  if (ready > 0) {
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) so_error = errno;
    err = so_error;
  }
  return err != 0 ? MapSocketError(err, true) : 0;
}

// Back to blocking mode once connected: each send and recv then waits inside the one call,
// bounded by the socket's own timeout, instead of a wait call followed by the transfer.
bool MakeBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool StartSockets() { return true; }

void StopSockets() {}

int ConnectSocket(uint32_t address, uint16_t port, Deadline deadline, int io_timeout_ms,
                  SocketHandle* socket) {
  int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return kErrTcpSocket;
  if (!ConfigureForConnect(fd)) {
    ::close(fd);
    return kErrTcpSocket;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = address;
  peer.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    const int rc = FinishConnect(fd, deadline);
    if (rc != 0) {
      ::close(fd);
      return rc;
    }
  }
  *socket = static_cast<SocketHandle>(fd);
  if (!MakeBlocking(fd) || !SetSocketTimeout(*socket, SocketTimeout::kReceive, io_timeout_ms) ||
      !SetSocketTimeout(*socket, SocketTimeout::kSend, io_timeout_ms)) {
    ::close(fd);
    return kErrTcpSocket;
  }
  return 0;
}

bool SetSocketTimeout(SocketHandle socket, SocketTimeout which, int ms) {
  timeval value{ms / 1000, (ms % 1000) * 1000};
  const int option = which == SocketTimeout::kSend ? SO_SNDTIMEO : SO_RCVTIMEO;
  return setsockopt(AsFd(socket), SOL_SOCKET, option, &value, sizeof value) == 0;
}

int SendSome(SocketHandle socket, const char* data, int size, int* error) {
  for (;;) {
    // A closed peer gives EPIPE, not a signal.
    auto n = ::send(AsFd(socket), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n > 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    *error = TransferError(errno);
    return -1;
  }
}

int ReceiveSome(SocketHandle socket, char* data, int size, int* error) {
  for (;;) {
    auto n = ::recv(AsFd(socket), data, static_cast<size_t>(size), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    *error = TransferError(errno);
    return -1;
  }
}

void CloseSocket(SocketHandle socket) { ::close(AsFd(socket)); }

}  // namespace drovik
