// One TCP connection carrying TPKT frames, with timeouts, on the socket seam (socket.h).
#ifndef DROVIK_TRANSPORT_H_
#define DROVIK_TRANSPORT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "s7/src/client/socket.h"

namespace drovik {

// The only timeouts of the library. A dead controller costs one of them, once.
inline constexpr std::chrono::milliseconds kConnectTimeout{3000};
inline constexpr std::chrono::milliseconds kReplyTimeout{3000};
// How far past its deadline a send or receive may end when it times out.
inline constexpr std::chrono::milliseconds kTimeoutSlack{10};

// Splits "host[:port]" (port 1..65535, default 102). Returns 0 or kErrInvalidAddress.
int ParseAddress(std::string_view text, std::string* host, uint16_t* port);

class Transport {
 public:
  Transport();
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Resolves host (IPv4 address or name) and connects, both before the deadline, with
  // TCP_NODELAY. Returns 0 or a TCP error code (kErrTcpConnectTimeout at once when the deadline
  // has passed, kErrTcpLookupTimeout when the name service did not answer in time); on failure
  // nothing stays open.
  int Connect(const std::string& host, uint16_t port, Deadline deadline);
  // Sends all bytes before the deadline. Returns 0 or a TCP error code.
  int Send(std::string_view bytes, Deadline deadline);
  // Reads one TPKT frame in steps: the 4-byte header, whose announced length is checked
  // (version 3, at least 7, at most max_frame) before the rest is read. Returns 0, a TCP error
  // code, or kErrIsoFrame for a header that fails the check.
  int ReceiveFrame(size_t max_frame, Deadline deadline, std::string* frame);
  // Closes the socket; harmless when closed.
  void Close();
  bool IsOpen() const { return open_; }

 private:
  int ReceiveExactly(size_t n, Deadline deadline, char* out);
  // Sets the socket's send or receive timeout to what is left until the deadline, unless the one
  // in force (*current_ms) already ends close enough after it. Returns 0, kErrTcpReplyTimeout
  // when the deadline has passed, or kErrTcpSocket.
  int ArmTimeout(SocketTimeout which, int* current_ms, Deadline deadline);

  // Bytes that arrived but were not asked for yet: one recv takes whatever the controller sent,
  // so a reply usually costs one read instead of one per frame part.
  static constexpr size_t kReceiveBufferSize = 4096;
  char received_[kReceiveBufferSize];
  size_t received_begin_ = 0;
  size_t received_end_ = 0;

  // The socket's receive and send timeouts in force, in milliseconds (see ArmTimeout).
  int receive_timeout_ms_ = 0;
  int send_timeout_ms_ = 0;

  SocketHandle socket_ = 0;  // valid only while open_
  bool open_ = false;
  bool sockets_started_ = false;
};

}  // namespace drovik

#endif  // DROVIK_TRANSPORT_H_
