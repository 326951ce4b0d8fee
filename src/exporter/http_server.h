#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "exporter/probe_service.h"

struct MHD_Daemon;

// The exporter's HTTP server, over GNU libmicrohttpd: the library parses HTTP, keeps the
// connections, and enforces the limits below; the handler sees decoded requests only.
namespace kelvarn {

// Where the server listens: an IPv4 or IPv6 address literal and a port (0: any free port).
struct TListenAddress {
  std::string Host = "127.0.0.1";
  std::uint16_t Port = 0;
};

// Limits that keep a misbehaving client from holding the server.
struct THttpLimits {
  unsigned IdleTimeoutSeconds = 10;  // a connection that sends nothing for this long is closed
  unsigned MaxConnections = 256;     // connections at once; more are refused
  // The request line and headers of one request must fit; a larger request line is answered 414,
  // larger headers 431.
  std::size_t RequestMemoryBytes = 16 * 1024;
};

class THttpServer {
 public:
  using THandler = std::function<THttpAnswer(const THttpCall&)>;

  // Starts serving in threads of its own (one per connection); nullptr with *error set when the
  // address cannot be had.
  static std::unique_ptr<THttpServer> Start(const TListenAddress& address, THandler handler,
                                            const THttpLimits& limits, std::string* error);
  ~THttpServer();

  // The port the server listens on (the one picked, for port 0).
  std::uint16_t Port() const { return port_; }

  // Stops taking connections; requests that still arrive on open connections are answered 503.
  // Waits until every request already being answered has been answered (at most `limit`), then
  // stops the server. Returns false when the limit ran out first.
  bool Drain(std::chrono::milliseconds limit);

  // Called by the library's callbacks (C linkage needs plain functions).
  struct TCallbacks;

 private:
  explicit THttpServer(THandler handler) : handler_(std::move(handler)) {}
  void RequestOpened();
  void RequestClosed();

  THandler handler_;
  MHD_Daemon* daemon_ = nullptr;
  int listen_fd_ = -1;  // kept after the server stops taking connections, closed at the end
  std::uint16_t port_ = 0;
  std::atomic<bool> draining_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int open_requests_ = 0;
};

}  // namespace kelvarn
