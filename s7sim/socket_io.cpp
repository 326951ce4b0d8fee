#include "s7sim/socket_io.h"

#include <poll.h>
#include <sys/ioctl.h>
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

void TStreamReader::Peek(size_t limit, std::string* out) {
  out->assign(buffer_ + begin_, end_ - begin_);
  // Asks first how much has arrived, so that the usual case, nothing, costs no copy.
  int arrived = 0;
  if (ioctl(fd_, FIONREAD, &arrived) != 0 || arrived <= 0) return;
  size_t buffered = out->size();
  size_t want = std::min(limit, static_cast<size_t>(arrived));
  out->resize(buffered + want);
  ssize_t got;
  do {
    got = recv(fd_, out->data() + buffered, want, MSG_PEEK | MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  out->resize(buffered + (got > 0 ? static_cast<size_t>(got) : 0));
}

bool TStreamReader::WaitReadable(int timeout_ms) {
  if (begin_ != end_) return true;
  pollfd readable{fd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&readable, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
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
