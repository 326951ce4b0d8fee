#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A request as the HTTP server decoded it, and its answer: all the exporter's pages see of HTTP.
namespace kelvarn {

// One decoded query parameter, in the order of the request.
struct TQueryParam {
  std::string Key;
  std::string Value;
};

// An answer: the HTTP status, its content type and body.
struct THttpAnswer {
  int Status = 200;
  std::string ContentType;
  std::string Body;
};

// A request as the HTTP layer decoded it.
struct THttpCall {
  std::string Method;
  std::string Path;
  std::vector<TQueryParam> Params;
  bool EscapesOk = true;                     // false: the target held a bad percent-encoding
  std::optional<std::string> ScrapeTimeout;  // X-Prometheus-Scrape-Timeout-Seconds
  // True once the client has closed its connection or the connection failed: nobody waits for
  // the answer any more. Cheap (asks the socket without waiting); empty in calls made by tests
  // without a connection, which are never gone.
  std::function<bool()> ClientGone;
};

}  // namespace kelvarn
