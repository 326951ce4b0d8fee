#include "exporter/http/request_deadlines.h"

#include <sys/socket.h>

namespace kelvarn {

using Clock = std::chrono::steady_clock;

TRequestDeadlines::TRequestDeadlines(std::chrono::milliseconds limit)
    : limit_(limit), watch_([this] { Run(); }) {}

TRequestDeadlines::~TRequestDeadlines() {
  {
    TMutexLock lock(mutex_);
    stopping_ = true;
  }
  changed_.NotifyAll();
  watch_.join();
}

void TRequestDeadlines::Watch(const void* key, int fd) {
  {
    TMutexLock lock(mutex_);
    watched_[key] = {fd, false, false, Clock::now() + limit_};
  }
  changed_.NotifyAll();
}

void TRequestDeadlines::Answering(const void* key) {
  TMutexLock lock(mutex_);
  const auto found = watched_.find(key);
  if (found != watched_.end()) found->second.Answering = true;
}

void TRequestDeadlines::Answered(const void* key) {
  {
    TMutexLock lock(mutex_);
    const auto found = watched_.find(key);
    if (found == watched_.end()) return;
    found->second.Answering = false;
    found->second.Deadline = Clock::now() + limit_;
  }
  changed_.NotifyAll();
}

void TRequestDeadlines::Forget(const void* key) {
  TMutexLock lock(mutex_);
  watched_.erase(key);
}

// Wakes at the earliest deadline (or when one is set), shuts down the sockets whose deadline has
// passed. The shutdown happens under the lock, so that a connection forgotten meanwhile, whose
// descriptor the library may close and reuse, is never touched.
void TRequestDeadlines::Run() {
  TMutexLock lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    for (auto& [key, watched] : watched_) {
      if (watched.Answering || watched.ShutDown) continue;
      if (watched.Deadline <= now) {
        shutdown(watched.Fd, SHUT_RDWR);
        watched.ShutDown = true;
      } else if (watched.Deadline < next) {
        next = watched.Deadline;
      }
    }
    if (next == Clock::time_point::max()) {
      changed_.Wait(mutex_);
    } else {
      changed_.WaitUntil(mutex_, next);
    }
  }
}

}  // namespace kelvarn
