#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// Admission of scans: controllers accept few connections, so the scans of one controller run one
// at a time, in the order they came; scans of different controllers run side by side, up to a
// bound for the whole server.
namespace kelvarn {

class TScanGate;

// The right to run one scan; gives the controller and the slot back when destroyed.
class TScanPass {
 public:
  TScanPass() = default;
  TScanPass(TScanPass&& other) noexcept;
  TScanPass& operator=(TScanPass&&) = delete;
  ~TScanPass();
  explicit operator bool() const { return gate_ != nullptr; }

 private:
  friend class TScanGate;
  TScanPass(TScanGate* gate, std::string controller) : gate_(gate), controller_(controller) {}
  TScanGate* gate_ = nullptr;
  std::string controller_;
};

class TScanGate {
 public:
  explicit TScanGate(int max_scans) : max_scans_(max_scans) {}

  // Waits until `controller` (the profile's IP-Addr text) is free and this caller is the first of
  // its queue, then for one of the server's scan slots, until `deadline`. Returns an empty pass
  // when the deadline passed first (nothing is held then).
  TScanPass Enter(const std::string& controller, std::chrono::steady_clock::time_point deadline);

  // Scans running now, and probes waiting for their controller or a slot.
  int Running() const;
  int Waiting() const;

 private:
  friend class TScanPass;
  struct TController {
    bool Busy = false;
    std::deque<std::uint64_t> Queue;  // waiting callers, first come first
  };
  void Leave(const std::string& controller);
  void Forget(const std::string& controller);

  const int max_scans_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, TController> controllers_;  // only those busy or waited for
  std::uint64_t next_ticket_ = 0;
  int running_ = 0;
  int waiting_ = 0;
};

}  // namespace kelvarn
