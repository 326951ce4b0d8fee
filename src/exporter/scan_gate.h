#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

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
                  const std::function<bool()>& gone = {});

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
