#include "socket_io.h"

#include <sys/socket.h>
#include <unistd.h>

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
  constexpr size_t kChunk = 4096;
  while (buffer_.size() - position_ < n) {
    buffer_.erase(0, position_);
    position_ = 0;
    size_t have = buffer_.size();
    buffer_.resize(have + kChunk);
    ssize_t got = recv(fd_, buffer_.data() + have, kChunk, 0);
    buffer_.resize(have + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
  }
  out->append(buffer_, position_, n);
  position_ += n;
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
