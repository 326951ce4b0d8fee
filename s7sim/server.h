// The simulated controller's listener: accepts TCP connections and serves each on a thread of
// its own, so that several clients, one after another or at once, can talk to it.
#ifndef S7SIM_SERVER_H
#define S7SIM_SERVER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "s7sim/config.h"
#include "s7sim/request_log.h"
#include "s7sim/stop_signal.h"

namespace s7sim {

class TSimServer {
 public:
  explicit TSimServer(TSimConfig config);
  ~TSimServer();
  TSimServer(const TSimServer&) = delete;
  TSimServer& operator=(const TSimServer&) = delete;

  // Binds and listens on an IPv4 address; port 0 picks a free port. False with *error set when
  // the address is no IPv4 address or the port cannot be had.
  bool Listen(const std::string& address, uint16_t port, std::string* error);
  // The port listened on (after Listen).
  uint16_t Port() const { return port_; }
  // Accepts and serves connections until RequestStop, then ends every open connection and
  // returns when all their threads have finished.
  void Run();
  // Makes Run return. Async-signal-safe: a signal handler may call it.
  void RequestStop();
  // The S7 PDUs received on every connection, in order of arrival; empty unless the
  // log_requests fault is on.
  std::vector<std::string> LoggedRequests() const { return log_.Requests(); }

 private:
  void Serve(int fd, bool refuse);
  void EndAllSessions();

  const TSimConfig config_;
  int listen_fd_ = -1;
  int wake_fds_[2] = {-1, -1};  // RequestStop writes to [1]; Run polls [0]
  uint16_t port_ = 0;
  int accepted_ = 0;
  TStopSignal stop_;
  TRequestLog log_;
  std::mutex sessions_mutex_;
  std::condition_variable sessions_ended_;
  std::set<int> open_fds_;
  int running_sessions_ = 0;
};

}  // namespace s7sim

#endif  // S7SIM_SERVER_H
