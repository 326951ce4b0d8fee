#include "exporter/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "exporter/percent_decoding.h"

namespace kelvarn {
namespace {

// Set on a request whose target held a bad percent-encoding. The library decodes the target
// through UnescapeCallback before the handler runs, and this mark carries the verdict over; a
// client that sends the header itself only has its own request refused.
constexpr const char* kBadEscapeMark = "X-Kelvarn-Bad-Percent-Encoding";
constexpr const char* kScrapeTimeoutHeader = "X-Prometheus-Scrape-Timeout-Seconds";

// The per-request marker the library keeps for us between its calls of the handler.
struct TRequestMark {};

MHD_Result CollectParam(void* cls, MHD_ValueKind, const char* key, size_t key_size,
                        const char* value, size_t value_size) {
  auto* params = static_cast<std::vector<TQueryParam>*>(cls);
  params->push_back({std::string(key, key_size),
                     value == nullptr ? std::string() : std::string(value, value_size)});
  return MHD_YES;
}

// Whether the peer of `fd` has closed its side or the connection failed. While a request is
// being answered the library reads nothing more from the socket, so a shutdown or reset shows
// in the socket's state alone; bytes the client sends ahead (a pipelined request) do not count.
bool PeerGone(int fd) {
  pollfd state = {fd, POLLRDHUP, 0};
  return poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

THttpCall DecodedCall(MHD_Connection* connection, const char* url, const char* method) {
  THttpCall call;
  if (const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
    const int fd = info->connect_fd;
    call.ClientGone = [fd] { return PeerGone(fd); };
  }
  call.Method = method;
  call.Path = url;
  MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, CollectParam, &call.Params);
  call.EscapesOk =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, kBadEscapeMark) == nullptr;
  if (const char* timeout =
          MHD_lookup_connection_value(connection, MHD_HEADER_KIND, kScrapeTimeoutHeader)) {
    call.ScrapeTimeout = timeout;
  }
  return call;
}

MHD_Result Queue(MHD_Connection* connection, const THttpAnswer& answer, bool close) {
  MHD_Response* response = MHD_create_response_from_buffer(
      answer.Body.size(), const_cast<char*>(answer.Body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.ContentType.c_str());
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(answer.Status), response);
  MHD_destroy_response(response);
  return queued;
}

bool ListenAddress(const TListenAddress& address, sockaddr_storage* storage, bool* ipv6) {
  std::memset(storage, 0, sizeof *storage);
  auto* v4 = reinterpret_cast<sockaddr_in*>(storage);
  if (inet_pton(AF_INET, address.Host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(address.Port);
    *ipv6 = false;
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(storage);
  if (inet_pton(AF_INET6, address.Host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.Port);
    *ipv6 = true;
    return true;
  }
  return false;
}

}  // namespace

struct THttpServer::TCallbacks {
  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char*, const char*, size_t* upload_data_size,
                           void** request) {
    auto* server = static_cast<THttpServer*>(cls);
    if (*request == nullptr) {
      // The first call only announces the request (its headers are in); the answer comes with
      // the next.
      static TRequestMark mark;
      *request = &mark;
      server->RequestOpened();
      return MHD_YES;
    }
    if (*upload_data_size != 0) {
      // No page takes a body: it is read and dropped, and the method is refused below.
      *upload_data_size = 0;
      return MHD_YES;
    }
    if (server->draining_) {
      return Queue(connection, {503, "text/plain; charset=utf-8", "the exporter is stopping\n"},
                   true);
    }
    return Queue(connection, server->handler_(DecodedCall(connection, url, method)), false);
  }

  static void Completed(void* cls, MHD_Connection*, void** request, MHD_RequestTerminationCode) {
    if (*request == nullptr) return;
    *request = nullptr;
    static_cast<THttpServer*>(cls)->RequestClosed();
  }

  static size_t Unescape(void*, MHD_Connection* connection, char* text) {
    size_t length = 0;
    if (!PercentDecodeInPlace(text, &length)) {
      MHD_set_connection_value(connection, MHD_HEADER_KIND, kBadEscapeMark, "1");
    }
    return length;
  }
};

std::unique_ptr<THttpServer> THttpServer::Start(const TListenAddress& address, THandler handler,
                                                const THttpLimits& limits, std::string* error) {
  sockaddr_storage storage;
  bool ipv6 = false;
  if (!ListenAddress(address, &storage, &ipv6)) {
    *error = "'" + address.Host + "' is no IPv4 or IPv6 address";
    return nullptr;
  }
  std::unique_ptr<THttpServer> server(new THttpServer(std::move(handler)));
  unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_AUTO | MHD_USE_ITC;
  if (ipv6) flags |= MHD_USE_IPv6;
  // One option and its values a line. No address reuse beyond the library's default: a second
  // exporter on the same port must fail, not share the port with the first.
  // clang-format off
  server->daemon_ = MHD_start_daemon(
      flags, address.Port, nullptr, nullptr, &TCallbacks::Access, server.get(),
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&storage),
      MHD_OPTION_CONNECTION_TIMEOUT, limits.IdleTimeoutSeconds,
      MHD_OPTION_CONNECTION_LIMIT, limits.MaxConnections,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.RequestMemoryBytes,
      MHD_OPTION_NOTIFY_COMPLETED, &TCallbacks::Completed, server.get(),
      MHD_OPTION_UNESCAPE_CALLBACK, &TCallbacks::Unescape, nullptr,
      MHD_OPTION_END);
  // clang-format on
  if (server->daemon_ == nullptr) {
    *error = "cannot listen on " + address.Host + ":" + std::to_string(address.Port) +
             " (in use, or not an address of this machine)";
    return nullptr;
  }
  server->port_ = MHD_get_daemon_info(server->daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
  return server;
}

THttpServer::~THttpServer() {
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  if (listen_fd_ >= 0) close(listen_fd_);
}

void THttpServer::RequestOpened() {
  std::lock_guard lock(mutex_);
  ++open_requests_;
}

void THttpServer::RequestClosed() {
  std::lock_guard lock(mutex_);
  if (--open_requests_ == 0) idle_.notify_all();
}

bool THttpServer::Drain(std::chrono::milliseconds limit) {
  draining_ = true;
  const MHD_socket listening = MHD_quiesce_daemon(daemon_);
  if (listening != MHD_INVALID_SOCKET) {
    // The library no longer accepts on it, but the kernel would still complete connections into
    // its backlog until it is closed, which the library allows only after it stopped: shut down,
    // it refuses them at once.
    shutdown(listening, SHUT_RDWR);
    listen_fd_ = listening;
  }
  bool idle = false;
  {
    std::unique_lock lock(mutex_);
    idle = idle_.wait_for(lock, limit, [this] { return open_requests_ == 0; });
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  return idle;
}

}  // namespace kelvarn
