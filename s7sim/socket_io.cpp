#include "s7sim/socket_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace s7sim {

bool ReadExactly(int fd, size_t n, std::string* out) {
  size_t begin = out->size();
  out->resize(begin + n);
  size_t done = 0;
  while (done < n) {
    ssize_t got = recv(fd, out->data() + begin + done, n - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      out->resize(begin + done);
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool TStreamReader::Read(size_t n, std::string* out) {
  while (n > 0) {
    if (begin_ == end_) {
      // What does not fit the buffer goes straight to the caller.
      if (n >= sizeof buffer_) return ReadExactly(fd_, n, out);
      ssize_t got = recv(fd_, buffer_, sizeof buffer_, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      begin_ = 0;
      end_ = static_cast<size_t>(got);
    }
    size_t take = std::min(n, end_ - begin_);
    out->append(buffer_ + begin_, take);
    begin_ += take;
    n -= take;
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void ResetAndClose(int fd) {
  linger option{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  close(fd);
}

}  // namespace s7sim
