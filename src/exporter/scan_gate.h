#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "exporter/mutex.h"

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

// The gate's key of the controller a profile's IP-Addr text names, as the S7 library connects to
// it: "host:port", the port 102 unless the text gives one, the host in lower case (host names
// are compared without regard to case), so that "10.0.0.5", "10.0.0.5:102" and "PLC1"/"plc1"
// each wait for one another. Blanks and control bytes around it do not count. A text the library
// would refuse (an empty host, a port that is no number 1..65535) keys as it stands: its scans
// reach no controller and only wait for their like.
std::string ControllerKey(std::string_view address);
inline constexpr unsigned kDefaultS7Port = 102;

class TScanGate {
 public:
  // How often a waiting caller's client is asked after.
  static constexpr std::chrono::milliseconds kGoneCheck{100};

  explicit TScanGate(int max_scans) : max_scans_(max_scans) {}

  // Waits until `controller` (a ControllerKey) is free and this caller is the first of its queue,
  // then for one of the server's scan slots, until `deadline`. `gone` is asked about every
  // kGoneCheck while the caller waits (not under the gate's lock); once it says true the caller
  // leaves the queue. Returns an empty pass when the deadline passed or the caller's client went
  // first (nothing is held then).
  TScanPass Enter(const std::string& controller, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool()>& gone = {}) EXCLUDES(mutex_);

  // Scans running now, and probes waiting for their controller or a slot.
  int Running() const EXCLUDES(mutex_);
  int Waiting() const EXCLUDES(mutex_);

 private:
  friend class TScanPass;
  struct TController {
    bool Busy = false;
    std::deque<std::uint64_t> Queue;  // waiting callers, first come first
  };
  // Whether the caller holding `ticket` may run its scan of `controller` now.
  bool Admitted(const std::string& controller, std::uint64_t ticket) const REQUIRES(mutex_);
  void Leave(const std::string& controller) EXCLUDES(mutex_);
  void Forget(const std::string& controller) REQUIRES(mutex_);

  const int max_scans_;
  mutable TMutex mutex_;
  TCondition changed_;  // notified when a controller or a slot comes free, or a caller leaves
  // Only the controllers busy or waited for.
  std::map<std::string, TController> controllers_ GUARDED_BY(mutex_);
  std::uint64_t next_ticket_ GUARDED_BY(mutex_) = 0;
  int running_ GUARDED_BY(mutex_) = 0;
  int waiting_ GUARDED_BY(mutex_) = 0;
};

}  // namespace kelvarn
