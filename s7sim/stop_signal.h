// A flag that ends the simulated controller's waits early when the process is asked to stop.
#ifndef S7SIM_STOP_SIGNAL_H
#define S7SIM_STOP_SIGNAL_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace s7sim {

class TStopSignal {
 public:
  void Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  bool Raised() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
  }
  // Sleeps for `duration` unless the signal is raised first. True when it was raised.
  bool WaitFor(std::chrono::milliseconds duration) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return raised_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool raised_ = false;
};

}  // namespace s7sim

#endif  // S7SIM_STOP_SIGNAL_H
