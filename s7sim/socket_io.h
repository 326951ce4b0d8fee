// Blocking socket helpers of the simulated controller. A failed or interrupted transfer returns
// false; the caller then closes the connection.
#ifndef S7SIM_SOCKET_IO_H
#define S7SIM_SOCKET_IO_H

#include <cstddef>
#include <string>
#include <string_view>

namespace s7sim {

// Appends exactly n bytes read from fd to *out. False at end of stream or on an error.
bool ReadExactly(int fd, size_t n, std::string* out);

// Reads a stream in chunks of what has arrived, so that a whole frame usually costs one receive
// call rather than one for its header and one for its body.
class TStreamReader {
 public:
  explicit TStreamReader(int fd) : fd_(fd) {}
  // Appends exactly n bytes to *out. False at end of stream or on an error.
  bool Read(size_t n, std::string* out);
  // Replaces *out with the bytes received but not yet read, followed by up to `limit` bytes
  // that have arrived on the socket; those stay in the socket for later reads. Never blocks.
  void Peek(size_t limit, std::string* out);
  // True when bytes wait to be read or arrive within timeout_ms. An end of stream counts as
  // readable, so that the next read sees it.
  bool WaitReadable(int timeout_ms);

 private:
  int fd_;
  char buffer_[4096];
  size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
};
// Writes all bytes. Never raises SIGPIPE.
bool WriteAll(int fd, std::string_view bytes);
// Closes with SO_LINGER 0, so that the peer sees a reset instead of an orderly end.
void ResetAndClose(int fd);

}  // namespace s7sim

#endif  // S7SIM_SOCKET_IO_H
