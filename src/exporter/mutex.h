#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The exporter's locking, checked by the compiler: clang's thread-safety analysis
// (-Wthread-safety) refuses an access to a field marked GUARDED_BY(mutex_) without that mutex
// held, and a call of a function marked REQUIRES(mutex_) from where it is not. libstdc++'s
// std::mutex carries none of the analysis's attributes, so the exporter locks through the small
// wrappers below, which do (as clang's documentation of the analysis shows them). Other
// compilers see no attributes.
#if defined(__clang__)
#define KELVARN_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define KELVARN_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) KELVARN_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY KELVARN_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) KELVARN_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) KELVARN_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) KELVARN_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KELVARN_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) KELVARN_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))

namespace kelvarn {

class CAPABILITY("mutex") TMutex {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class TCondition;
  std::mutex mutex_;
};

// Holds a mutex for its scope. Unlock and Lock let go of it for a while within the scope (to
// call out without it) and take it again.
class SCOPED_CAPABILITY TMutexLock {
 public:
  explicit TMutexLock(TMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~TMutexLock() RELEASE() {
    if (held_) mutex_.Unlock();
  }
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

  void Unlock() RELEASE() {
    mutex_.Unlock();
    held_ = false;
  }
  void Lock() ACQUIRE() {
    mutex_.Lock();
    held_ = true;
  }

 private:
  TMutex& mutex_;
  bool held_ = true;
};

// A condition variable whose waits take the TMutex they release while they wait and hold again
// when they return.
class TCondition {
 public:
  void NotifyAll() { condition_.notify_all(); }

  // Waits for a notification (or a spurious wake-up).
  void Wait(TMutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();
  }

  // The same, until `deadline` at the latest; false when it returns because the deadline passed.
  bool WaitUntil(TMutex& mutex, std::chrono::steady_clock::time_point deadline) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    const std::cv_status status = condition_.wait_until(lock, deadline);
    lock.release();
    return status == std::cv_status::no_timeout;
  }

 private:
  std::condition_variable condition_;
};

}  // namespace kelvarn
