// The S7 PDUs the simulated controller received, kept when the log_requests fault is on, so that
// a test running the server in its own process can check what the client sent.
#ifndef S7SIM_REQUEST_LOG_H
#define S7SIM_REQUEST_LOG_H

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace s7sim {

// Shared by the sessions of one server; each adds from its own thread.
class TRequestLog {
 public:
  void Add(std::string_view pdu) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.emplace_back(pdu);
  }
  // Every PDU so far, in order of arrival.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace s7sim

#endif  // S7SIM_REQUEST_LOG_H
