#include "s7sim/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "s7sim/session.h"
#include "s7sim/socket_io.h"

namespace s7sim {

TSimServer::TSimServer(TSimConfig config) : config_(std::move(config)) {
  if (pipe2(wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) wake_fds_[0] = wake_fds_[1] = -1;
}

TSimServer::~TSimServer() {
  EndAllSessions();
  if (listen_fd_ >= 0) close(listen_fd_);
  for (int fd : wake_fds_) {
    if (fd >= 0) close(fd);
  }
}

bool TSimServer::Listen(const std::string& address, uint16_t port, std::string* error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    *error = "not an IPv4 address: " + address;
    return false;
  }
  if (wake_fds_[0] < 0) {
    *error = "cannot create the stop pipe";
    return false;
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 64) != 0) {
    *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + strerror(errno);
    return false;
  }
  socklen_t length = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  return true;
}

void TSimServer::RequestStop() {
  char byte = 1;
  // Nothing to do when the pipe is full: a stop is already pending.
  [[maybe_unused]] ssize_t ignored = write(wake_fds_[1], &byte, 1);
}

void TSimServer::Run() {
  pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
  while (true) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Replies are written whole; without this a reply waits for the client's delayed ACK.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    bool refuse = accepted_++ < config_.Faults.RefuseConnections;
    {
      std::lock_guard<std::mutex> lock(sessions_mutex_);
      open_fds_.insert(fd);
      ++running_sessions_;
    }
    std::thread([this, fd, refuse] { Serve(fd, refuse); }).detach();
  }
  EndAllSessions();
}

void TSimServer::Serve(int fd, bool refuse) {
  TSessionEnd end =
      ServeConnection(fd, config_, refuse, stop_, config_.Faults.LogRequests ? &log_ : nullptr);
  std::lock_guard<std::mutex> lock(sessions_mutex_);
  open_fds_.erase(fd);
  if (end == TSessionEnd::Reset) {
    ResetAndClose(fd);
  } else {
    close(fd);
  }
  if (--running_sessions_ == 0) sessions_ended_.notify_all();
}

void TSimServer::EndAllSessions() {
  stop_.Raise();
  std::unique_lock<std::mutex> lock(sessions_mutex_);
  // Wakes every session blocked in a read; each then closes its own socket.
  for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  sessions_ended_.wait(lock, [this] { return running_sessions_ == 0; });
}

}  // namespace s7sim
