#include "exporter/scan_gate.h"

#include <algorithm>

namespace kelvarn {

TScanPass::TScanPass(TScanPass&& other) noexcept
    : gate_(other.gate_), controller_(std::move(other.controller_)) {
  other.gate_ = nullptr;
}

TScanPass::~TScanPass() {
  if (gate_ != nullptr) gate_->Leave(controller_);
}

TScanPass TScanGate::Enter(const std::string& controller,
                           std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  TController& entry = controllers_[controller];
  entry.Queue.push_back(ticket);
  ++waiting_;
  // The controller first, then a slot: a probe waiting for a busy controller holds no slot that a
  // scan of another controller could use.
  const auto admitted = [&] {
    const TController& now = controllers_.at(controller);
    return !now.Busy && now.Queue.front() == ticket && running_ < max_scans_;
  };
  const bool entered = changed_.wait_until(lock, deadline, admitted);
  --waiting_;
  TController& mine = controllers_.at(controller);
  mine.Queue.erase(std::find(mine.Queue.begin(), mine.Queue.end(), ticket));
  if (!entered) {
    Forget(controller);
    // The next in line may be admitted now that this caller stands no longer before it.
    changed_.notify_all();
    return {};
  }
  mine.Busy = true;
  ++running_;
  return TScanPass(this, controller);
}

void TScanGate::Leave(const std::string& controller) {
  {
    std::lock_guard lock(mutex_);
    controllers_.at(controller).Busy = false;
    --running_;
    Forget(controller);
  }
  changed_.notify_all();
}

// Keeps the map to the controllers in use, however many a long-running server has seen.
void TScanGate::Forget(const std::string& controller) {
  const auto found = controllers_.find(controller);
  if (found != controllers_.end() && !found->second.Busy && found->second.Queue.empty()) {
    controllers_.erase(found);
  }
}

int TScanGate::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int TScanGate::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace kelvarn
