// The operating system's TCP sockets behind one narrow seam, so that the transport above them
// holds no platform code: socket_posix.cpp (BSD sockets) and socket_win32.cpp (Winsock) each
// implement all of it. Results are the library's TCP error codes (errors.h).
#ifndef DROVIK_SOCKET_H_
#define DROVIK_SOCKET_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace drovik {

using Deadline = std::chrono::steady_clock::time_point;

// An open socket; valid from a successful ConnectSocket until CloseSocket.
using SocketHandle = uintptr_t;

enum class SocketTimeout { kSend, kReceive };

// Time left until the deadline, rounded up so that a wait or a socket timeout of this length
// never ends before it; 0 once it has passed.
inline int MillisecondsLeft(Deadline deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Takes one user's share of the socket layer (Winsock counts its users per process; elsewhere
// there is nothing to start). False when it cannot start; then StopSockets is not called.
bool StartSockets();
// Gives back one share taken by StartSockets.
void StopSockets();

// The IPv4 address of `host` (network byte order) by the system's resolver; numeric_only asks
// for no name service. Returns 0, or kErrTcpHostNotFound. May block as long as the resolver does.
int ResolveIpv4(const std::string& host, bool numeric_only, uint32_t* address);

// Connects a TCP socket to address:port (address in network byte order) before the deadline:
// TCP_NODELAY set, not inherited by started programs, then in blocking mode with both timeouts
// at io_timeout_ms. Returns 0 with *socket open, or a TCP error code (kErrTcpConnectTimeout at
// the deadline); on failure nothing stays open.
int ConnectSocket(uint32_t address, uint16_t port, Deadline deadline, int io_timeout_ms,
                  SocketHandle* socket);

// Sets the socket's send or receive timeout. False when the system refuses.
bool SetSocketTimeout(SocketHandle socket, SocketTimeout which, int ms);

// One send or receive call, retried when a signal interrupts it. Returns the number of bytes
// moved (more than 0), 0 when the peer closed the connection (receive only), or -1 with a TCP
// error code in *error: kErrTcpReplyTimeout when the socket's timeout ran out.
int SendSome(SocketHandle socket, const char* data, int size, int* error);
int ReceiveSome(SocketHandle socket, char* data, int size, int* error);

void CloseSocket(SocketHandle socket);

}  // namespace drovik

#endif  // DROVIK_SOCKET_H_
