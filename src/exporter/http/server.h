#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "exporter/http/basic_auth.h"
#include "exporter/http/call.h"
#include "exporter/http/request_deadlines.h"
#include "exporter/http/web_config.h"
#include "exporter/mutex.h"
#include "platform/result.h"

struct MHD_Connection;
struct MHD_Daemon;

// The exporter's HTTP server, over GNU libmicrohttpd: the library parses HTTP, keeps the
// connections, runs TLS, and enforces the limits below; the handler sees decoded requests of
// authenticated clients only. The server itself refuses a request target it must not pass on,
// and answers HEAD.
namespace kelvarn {

// Where the server listens: an IPv4 or IPv6 address literal and a port (0: any free port).
struct TListenAddress {
  std::string Host = "127.0.0.1";
  std::uint16_t Port = 0;
};

// Limits that keep a misbehaving client from holding the server, or one client from shutting
// out the others.
struct THttpLimits {
  unsigned IdleTimeoutSeconds = 10;  // a connection that sends nothing for this long is closed
  unsigned MaxConnections = 256;     // connections at once; more are refused
  // Connections at once from one client address; more from it are refused at once. Half of
  // MaxConnections: one address can never hold every slot, so that another client always finds
  // one free. Not less: Prometheus scrapes each target over a connection of its own, and a job of
  // a hundred profiles whose probes wait in turn for one controller holds a hundred connections
  // to the exporter at once, all from one address.
  unsigned MaxConnectionsPerClient = 128;
  // A whole request (request line, headers, any body) must arrive within this long of the
  // connection's start, or of the previous answer on a kept-alive connection; else the connection
  // is closed. The idle timeout alone would let a client that sends a byte now and then hold
  // its connection for ever.
  unsigned RequestDeadlineSeconds = 10;
  // A request target (path and query) longer than this is answered 414; a request line and
  // headers larger than this in all, 431.
  std::size_t MaxTargetBytes = 16 * 1024;
  std::size_t MaxHeaderBytes = 16 * 1024;
  // The library's memory for one connection: the request as it arrives, and the answer's head.
  // Twice the limits above, so that a request the limits refuse still leaves the room to answer
  // it (the library closes, unanswered, a connection whose request filled the memory to just
  // short of its own limit).
  std::size_t ConnectionMemoryBytes = 32 * 1024;
};

class THttpServer {
 public:
  using THandler = std::function<THttpAnswer(const THttpCall&)>;

  // Starts serving in threads of its own (one per connection); fails, saying why, when the
  // address cannot be had. With `web.Tls` it serves HTTPS alone, asking of a client's
  // certificate what the settings say; with `web.Users` every request needs one of their user
  // names and passwords (HTTP basic authentication), else it is answered 401 and reaches no
  // handler. The raw request target is checked first (400: a path whose percent-encoding holds
  // a NUL byte, a query of more than 4096 bytes or of more than 16 parameters); HEAD is answered
  // without the handler: the status and content type GET would give, with no body.
  static TResult<std::unique_ptr<THttpServer>> Start(const TListenAddress& address,
                                                     THandler handler, const THttpLimits& limits,
                                                     const TWebConfig& web);
  // The same in plain HTTP without login.
  static TResult<std::unique_ptr<THttpServer>> Start(const TListenAddress& address,
                                                     THandler handler, const THttpLimits& limits);
  ~THttpServer();

  // The port the server listens on (the one picked, for port 0).
  std::uint16_t Port() const { return port_; }

  // Stops taking connections; requests that still arrive on open connections are answered 503.
  // Waits until every request already being answered has been answered (at most `limit`), then
  // stops the server. Returns false when the limit ran out first.
  bool Drain(std::chrono::milliseconds limit) EXCLUDES(mutex_);

  // Called by the library's callbacks (C linkage needs plain functions).
  struct TCallbacks;

 private:
  THttpServer(THandler handler, const THttpLimits& limits);
  void RequestOpened() EXCLUDES(mutex_);
  void RequestClosed() EXCLUDES(mutex_);
  bool Authorized(MHD_Connection* connection) const;

  THandler handler_;
  const THttpLimits limits_;
  TRequestDeadlines deadlines_;
  std::optional<TTlsSettings> tls_;  // the library reads the PEM texts from here
  std::string tls_priorities_;
  std::unique_ptr<TBasicAuth> auth_;  // none: no login
  MHD_Daemon* daemon_ = nullptr;
  int listen_fd_ = -1;  // kept after the server stops taking connections, closed at the end
  std::uint16_t port_ = 0;
  std::atomic<bool> draining_{false};
  TMutex mutex_;
  TCondition idle_;  // notified when the last open request is answered
  int open_requests_ GUARDED_BY(mutex_) = 0;
};

}  // namespace kelvarn
