#pragma once

#include <chrono>
#include <thread>
#include <unordered_map>

#include "exporter/mutex.h"

// The deadline for a whole request to arrive. The HTTP library's idle timeout starts again with
// every byte, so a client that sends one byte every few seconds would hold its connection for
// ever; this watch gives each request a fixed time instead, counted from the connection's start
// or, on a kept-alive connection, from the previous answer.
namespace kelvarn {

class TRequestDeadlines {
 public:
  // `limit`: how long a request (request line, headers and any body) may take to arrive.
  explicit TRequestDeadlines(std::chrono::milliseconds limit);
  // Stops the watch; connections still watched are left alone.
  ~TRequestDeadlines();
  TRequestDeadlines(const TRequestDeadlines&) = delete;
  TRequestDeadlines& operator=(const TRequestDeadlines&) = delete;

  // A new connection, known by `key` until Forget, on the socket `fd`: its first request must
  // arrive within the limit. When it has not, the socket is shut down in both directions, which
  // makes the library's next read fail and close the connection (the library still owns and
  // closes the descriptor).
  void Watch(const void* key, int fd) EXCLUDES(mutex_);
  // The connection's request has arrived and is being answered: no deadline while it is.
  void Answering(const void* key) EXCLUDES(mutex_);
  // The answer has gone out: the next request on the connection must arrive within the limit.
  void Answered(const void* key) EXCLUDES(mutex_);
  // The connection is closed (before the library closes its descriptor, which may then be
  // reused by another connection).
  void Forget(const void* key) EXCLUDES(mutex_);

 private:
  struct TWatched {
    int Fd = -1;
    bool Answering = false;
    bool ShutDown = false;
    std::chrono::steady_clock::time_point Deadline;
  };

  void Run() EXCLUDES(mutex_);

  const std::chrono::milliseconds limit_;
  TMutex mutex_;
  TCondition changed_;  // notified when a deadline is set and when the watch is to stop
  std::unordered_map<const void*, TWatched> watched_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread watch_;
};

}  // namespace kelvarn
