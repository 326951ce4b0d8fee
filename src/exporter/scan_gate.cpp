#include "exporter/scan_gate.h"

#include <algorithm>

#include "common/text.h"

namespace kelvarn {

std::string ControllerKey(std::string_view text) {
  const std::string trimmed = Trim(text);
  const std::string_view address = trimmed;
  // The library's rule: the text after the last ':' is the port, 1 to 5 digits, 1..65535.
  const std::size_t colon = address.rfind(':');
  std::string_view host = address.substr(0, colon);
  unsigned long port = kDefaultS7Port;
  if (colon != std::string_view::npos) {
    const std::string_view digits = address.substr(colon + 1);
    const bool number = !digits.empty() && digits.size() <= 5 &&
                        digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!number) return std::string(address);
    port = std::stoul(std::string(digits));
    if (port == 0 || port > 65535) return std::string(address);
  }
  if (host.empty()) return std::string(address);
  std::string key;
  for (const char c : host) key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return key + ":" + std::to_string(port);
}

TScanPass::TScanPass(TScanPass&& other) noexcept
    : gate_(other.gate_), controller_(std::move(other.controller_)) {
  other.gate_ = nullptr;
}

TScanPass::~TScanPass() {
  if (gate_ != nullptr) gate_->Leave(controller_);
}

TScanPass TScanGate::Enter(const std::string& controller,
                           std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& gone) {
  TMutexLock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  controllers_[controller].Queue.push_back(ticket);
  ++waiting_;
  bool entered = false;
  while (true) {
    using std::chrono::steady_clock;
    const auto slice_end = gone ? std::min(deadline, steady_clock::now() + kGoneCheck) : deadline;
    while (!Admitted(controller, ticket) && changed_.WaitUntil(mutex_, slice_end)) {
    }
    entered = Admitted(controller, ticket);
    if (entered || steady_clock::now() >= deadline) break;
    // The client is asked without the gate's lock, so that the others come and go meanwhile; the
    // ticket keeps this caller's place (and its controller's entry) in the queue.
    lock.Unlock();
    const bool left = gone();
    lock.Lock();
    if (left) break;
  }
  --waiting_;
  TController& mine = controllers_.at(controller);
  mine.Queue.erase(std::find(mine.Queue.begin(), mine.Queue.end(), ticket));
  if (!entered) {
    Forget(controller);
    // The next in line may be admitted now that this caller stands no longer before it.
    changed_.NotifyAll();
    return {};
  }
  mine.Busy = true;
  ++running_;
  return TScanPass(this, controller);
}

// The controller first, then a slot: a probe waiting for a busy controller holds no slot that a
// scan of another controller could use.
bool TScanGate::Admitted(const std::string& controller, std::uint64_t ticket) const {
  const TController& now = controllers_.at(controller);
  return !now.Busy && now.Queue.front() == ticket && running_ < max_scans_;
}

void TScanGate::Leave(const std::string& controller) {
  {
    TMutexLock lock(mutex_);
    controllers_.at(controller).Busy = false;
    --running_;
    Forget(controller);
  }
  changed_.NotifyAll();
}

// Keeps the map to the controllers in use, however many a long-running server has seen.
void TScanGate::Forget(const std::string& controller) {
  const auto found = controllers_.find(controller);
  if (found != controllers_.end() && !found->second.Busy && found->second.Queue.empty()) {
    controllers_.erase(found);
  }
}

int TScanGate::Running() const {
  TMutexLock lock(mutex_);
  return running_;
}

int TScanGate::Waiting() const {
  TMutexLock lock(mutex_);
  return waiting_;
}

}  // namespace kelvarn
