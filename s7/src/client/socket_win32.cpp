// The socket seam on Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "s7/src/client/errors.h"
#include "s7/src/client/socket.h"

namespace drovik {
namespace {

SOCKET AsSocket(SocketHandle socket) { return static_cast<SOCKET>(socket); }

// Maps a Winsock error to the library's TCP codes.
int MapSocketError(int err, bool connecting) {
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
}

// What a send or receive failure means; a blocking call whose socket timeout ran out reports
// WSAETIMEDOUT.
int TransferError(int err) {
  return err == WSAETIMEDOUT ? kErrTcpReplyTimeout : MapSocketError(err, false);
}

// Waits until a connecting socket is writable (connected) or failed, or the deadline passes.
// Returns 1 when ready, 0 on timeout, -1 on error (error in *err).
int WaitWritable(SOCKET s, Deadline deadline, int* err) {
  for (;;) {
    const int ms = MillisecondsLeft(deadline);
    fd_set io, ex;
    FD_ZERO(&io);
    FD_ZERO(&ex);
    FD_SET(s, &io);
    FD_SET(s, &ex);  // a failed non-blocking connect is reported here
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    int n = select(0, nullptr, &io, &ex, &tv);
    if (n > 0 && FD_ISSET(s, &ex)) {
      int so_error = 0;
      int len = sizeof so_error;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
      *err = so_error != 0 ? so_error : WSAECONNRESET;
      return -1;
    }
    if (n > 0) return 1;
    if (n == 0) return 0;
    *err = WSAGetLastError();
    if (*err != WSAEINTR) return -1;
  }
}

// Non-blocking for the connect, so that it can be bounded by the deadline; and with requests
// small and answered one at a time, each sent at once.
bool ConfigureForConnect(SOCKET s) {
  u_long non_blocking = 1;
  int one = 1;
  return ioctlsocket(s, FIONBIO, &non_blocking) == 0 &&
         setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one) ==
             0;
}

// 0 when the connect started on s completed before the deadline, else a TCP error code. A
// non-blocking connect in progress reports WSAEWOULDBLOCK.
int FinishConnect(SOCKET s, Deadline deadline) {
  int err = WSAGetLastError();
  if (err != WSAEWOULDBLOCK) return MapSocketError(err, true);
  int ready = WaitWritable(s, deadline, &err);
  if (ready == 0) return kErrTcpConnectTimeout;
  if (ready > 0) {
    int so_error = 0;
    int len = sizeof so_error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0) {
      so_error = WSAGetLastError();
    }
    err = so_error;
  }
  return err != 0 ? MapSocketError(err, true) : 0;
}

// Back to blocking mode once connected: each send and recv then waits inside the one call,
// bounded by the socket's own timeout, instead of a wait call followed by the transfer.
bool MakeBlocking(SOCKET s) {
  u_long non_blocking = 0;
  return ioctlsocket(s, FIONBIO, &non_blocking) == 0;
}

}  // namespace

bool StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void StopSockets() { WSACleanup(); }

int ConnectSocket(uint32_t address, uint16_t port, Deadline deadline, int io_timeout_ms,
                  SocketHandle* socket) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kErrTcpSocket;
  if (!ConfigureForConnect(s)) {
    closesocket(s);
    return kErrTcpSocket;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = address;
  peer.sin_port = htons(port);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    const int rc = FinishConnect(s, deadline);
    if (rc != 0) {
      closesocket(s);
      return rc;
    }
  }
  *socket = static_cast<SocketHandle>(s);
  if (!MakeBlocking(s) || !SetSocketTimeout(*socket, SocketTimeout::kReceive, io_timeout_ms) ||
      !SetSocketTimeout(*socket, SocketTimeout::kSend, io_timeout_ms)) {
    closesocket(s);
    return kErrTcpSocket;
  }
  return 0;
}

bool SetSocketTimeout(SocketHandle socket, SocketTimeout which, int ms) {
  DWORD value = static_cast<DWORD>(ms);
  const int option = which == SocketTimeout::kSend ? SO_SNDTIMEO : SO_RCVTIMEO;
  return setsockopt(AsSocket(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                    sizeof value) == 0;
}

int SendSome(SocketHandle socket, const char* data, int size, int* error) {
  for (;;) {
    int n = ::send(AsSocket(socket), data, size, 0);
    if (n > 0) return n;
    const int err = WSAGetLastError();
    if (err == WSAEINTR) continue;
    *error = TransferError(err);
    return -1;
  }
}

int ReceiveSome(SocketHandle socket, char* data, int size, int* error) {
  for (;;) {
    int n = ::recv(AsSocket(socket), data, size, 0);
    if (n >= 0) return n;
    const int err = WSAGetLastError();
    if (err == WSAEINTR) continue;
    *error = TransferError(err);
    return -1;
  }
}

void CloseSocket(SocketHandle socket) { closesocket(AsSocket(socket)); }

}  // namespace drovik
