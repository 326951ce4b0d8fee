#include "exporter/http/server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "exporter/probe_query.h"
#include "output/exposition.h"

namespace kelvarn {
namespace {

// Set on a request whose target held a bad percent-encoding. The library decodes the target
// through UnescapeCallback before the handler runs, and this mark carries the verdict over; a
// client that sends the header itself only has its own request refused.
constexpr const char* kBadEscapeMark = "X-Kelvarn-Bad-Percent-Encoding";
constexpr const char* kScrapeTimeoutHeader = "X-Prometheus-Scrape-Timeout-Seconds";

// The realm a client is asked to log in to.
constexpr const char* kRealm = "Kelvarn exporter";

// More query parameters than any page takes: a probe takes two, the other pages none, so that
// "given twice" and "unknown parameter" are still answered by the probe's own check.
constexpr std::size_t kMaxQueryParameters = 16;
// The most bytes a query may have as sent: a probe's query decodes to at most 1024 bytes
// (kMaxQueryBytes), which percent-encoded take three times that.
constexpr std::size_t kMaxRawQueryBytes = 4096;

// Whether the target `raw` ("/probe?profile=A.Prf") as the client sent it may be passed on; when
// not, the failure is a sentence for the 400 answer that quotes nothing of the request. Refused:
// a path whose percent-encoding holds a NUL byte (the library would cut the path there, and
// "/probe%00junk" would be taken for "/probe"), a query longer than kMaxRawQueryBytes, and a
// query of more than kMaxQueryParameters parameters.
TStatus CheckRequestTarget(std::string_view raw) {
  const std::size_t question = raw.find('?');
  const std::string_view path = raw.substr(0, question);
  // An encoded NUL is the one byte that changes what the library's decoded path says; a bad
  // encoding is refused later with the target's other faults.
  for (std::size_t at = path.find('%'); at != std::string_view::npos; at = path.find('%', at + 1)) {
    if (path.substr(at + 1, 2) == "00") return Failure("the path holds an encoded NUL byte");
  }
  if (question == std::string_view::npos) return {};
  const std::string_view query = raw.substr(question + 1);
  if (query.size() > kMaxRawQueryBytes) {
    return Failure("the query is longer than " + std::to_string(kMaxRawQueryBytes) + " bytes");
  }
  if (static_cast<std::size_t>(std::count(query.begin(), query.end(), '&')) >=
      kMaxQueryParameters) {
    return Failure("the query has more than " + std::to_string(kMaxQueryParameters) +
                   " parameters");
  }
  return {};
}

// The answer to HEAD of `path`: a HEAD asks whether a page is there and what it holds, so it
// runs no scan and builds no page. /probe is 200 with the exposition's content type whatever its
// query (a HEAD tells a health check or a proxy that the exporter is up, and must not start a
// scan of a controller); /metrics the same type, / HTML; another path 404 as GET answers it.
THttpAnswer HeadAnswer(const std::string& path) {
  if (path == "/probe" || path == "/metrics") return {200, kExpositionContentType, ""};
  if (path == "/") return {200, "text/html; charset=utf-8", ""};
  return {404, "text/plain; charset=utf-8", ""};
}

// The per-request marker the library keeps for us between its calls of the handler.
struct TRequestMark {};

// What the server keeps of one connection, from its start to its close (the library's socket
// context).
struct TConnectionState {
  // The fault of the current request's target as the client sent it, and the status it is
  // answered with; 0 when it has none.
  int TargetStatus = 0;
  std::string TargetProblem;
};

TConnectionState* StateOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info == nullptr ? nullptr : static_cast<TConnectionState*>(info->socket_context);
}

int SocketOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info == nullptr ? -1 : info->connect_fd;
}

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
  // The socket under TLS too: a client that closes its connection shows in the socket's state
  // whatever was said over it.
  if (const int fd = SocketOf(connection); fd >= 0) {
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

MHD_Response* Response(const THttpAnswer& answer, bool close) {
  MHD_Response* response = MHD_create_response_from_buffer(
      answer.Body.size(), const_cast<char*>(answer.Body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return nullptr;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.ContentType.c_str());
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  return response;
}

MHD_Result Queue(MHD_Connection* connection, const THttpAnswer& answer, bool close) {
  MHD_Response* response = Response(answer, close);
  if (response == nullptr) return MHD_NO;
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(answer.Status), response);
  MHD_destroy_response(response);
  return queued;
}

// 401 with the library's "WWW-Authenticate: Basic" challenge.
MHD_Result QueueUnauthorized(MHD_Connection* connection) {
  MHD_Response* response = Response(
      {401, "text/plain; charset=utf-8", "unauthorized: log in with a user name and password\n"},
      false);
  if (response == nullptr) return MHD_NO;
  const MHD_Result queued = MHD_queue_basic_auth_fail_response(connection, kRealm, response);
  MHD_destroy_response(response);
  return queued;
}

// The answer to a request whose target was refused; the connection is not kept.
MHD_Result Refuse(MHD_Connection* connection, const TConnectionState& state) {
  return Queue(connection,
               {state.TargetStatus, "text/plain; charset=utf-8", state.TargetProblem + "\n"}, true);
}

// A text the library allocated, wiped (it may hold a password) and freed.
void WipeAndFree(char* text) {
  if (text == nullptr) return;
  explicit_bzero(text, std::strlen(text));
  MHD_free(text);
}

MHD_OptionItem TextOption(MHD_OPTION option, const std::string& value) {
  return {option, 0, const_cast<char*>(value.c_str())};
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
    // The whole request is in: from here on it is answered, however long that takes.
    server->deadlines_.Answering(connection);
    if (server->draining_) {
      return Queue(connection, {503, "text/plain; charset=utf-8", "the exporter is stopping\n"},
                   true);
    }
    const TConnectionState* state = StateOf(connection);
    const MHD_ConnectionInfo* head =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (state != nullptr && state->TargetStatus == 414) return Refuse(connection, *state);
    if (head != nullptr && head->header_size > server->limits_.MaxHeaderBytes) {
      return Queue(connection,
                   {431, "text/plain; charset=utf-8",
                    "the request's headers are larger than " +
                        std::to_string(server->limits_.MaxHeaderBytes) + " bytes\n"},
                   true);
    }
    // Nothing of the request is looked at before the client is known; one hash check a request.
    if (server->auth_ && !server->Authorized(connection)) return QueueUnauthorized(connection);
    if (state != nullptr && state->TargetStatus != 0) return Refuse(connection, *state);
    if (std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0) {
      return Queue(connection, HeadAnswer(url), false);
    }
    return Queue(connection, server->handler_(DecodedCall(connection, url, method)), false);
  }

  static void Completed(void* cls, MHD_Connection* connection, void** request,
                        MHD_RequestTerminationCode) {
    if (*request == nullptr) return;  // the library refused the request: it closes the connection
    *request = nullptr;
    auto* server = static_cast<THttpServer*>(cls);
    server->deadlines_.Answered(connection);
    server->RequestClosed();
  }

  // A connection starts or ends. A new TLS session has not begun its handshake yet: what it asks
  // of the client's certificate is set here.
  static void Connection(void* cls, MHD_Connection* connection, void** socket_context,
                         MHD_ConnectionNotificationCode code) {
    auto* server = static_cast<THttpServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      *socket_context = new TConnectionState;
      if (server->tls_) {
        if (const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION)) {
          ApplyClientAuth(info->tls_session, server->tls_->ClientAuth);
        }
      }
      server->deadlines_.Watch(connection, SocketOf(connection));
      return;
    }
    server->deadlines_.Forget(connection);
    delete static_cast<TConnectionState*>(*socket_context);
    *socket_context = nullptr;
  }

  // The request's target as the client sent it, before the library splits off the query and
  // decodes it. A refused target's query is cut off here, in the library's own buffer (the text
  // it is about to parse in place): the library then parses an empty query, where a query of
  // hundreds of parameters would use up the connection's memory before the answer, and the
  // client would get none.
  static void* Target(void* cls, const char* uri, MHD_Connection* connection) {
    const auto* server = static_cast<THttpServer*>(cls);
    TConnectionState* state = StateOf(connection);
    if (state == nullptr) return nullptr;
    const std::size_t length = std::strlen(uri);
    if (length > server->limits_.MaxTargetBytes) {
      state->TargetStatus = 414;
      state->TargetProblem = "the request target is longer than " +
                             std::to_string(server->limits_.MaxTargetBytes) + " bytes";
    } else {
      const TStatus passed = CheckRequestTarget(std::string_view(uri, length));
      state->TargetProblem = passed ? "" : passed.Text();
      state->TargetStatus = passed ? 0 : 400;
    }
    if (state->TargetStatus != 0) {
      if (char* question = std::strchr(const_cast<char*>(uri), '?')) question[1] = '\0';
    }
    return nullptr;
  }

  static size_t Unescape(void*, MHD_Connection* connection, char* text) {
    const TResult<std::size_t> decoded = PercentDecodeInPlace(text);
    if (decoded) return *decoded;
    MHD_set_connection_value(connection, MHD_HEADER_KIND, kBadEscapeMark, "1");
    return std::strlen(text);
  }
};

THttpServer::THttpServer(THandler handler, const THttpLimits& limits)
    : handler_(std::move(handler)),
      limits_(limits),
      deadlines_(std::chrono::seconds(limits.RequestDeadlineSeconds)) {}

bool THttpServer::Authorized(MHD_Connection* connection) const {
  char* password = nullptr;
  char* user = MHD_basic_auth_get_username_password(connection, &password);
  const bool known = auth_->Check(user, password);
  WipeAndFree(password);
  WipeAndFree(user);
  return known;
}

TResult<std::unique_ptr<THttpServer>> THttpServer::Start(const TListenAddress& address,
                                                         THandler handler,
                                                         const THttpLimits& limits) {
  return Start(address, std::move(handler), limits, TWebConfig{});
}

TResult<std::unique_ptr<THttpServer>> THttpServer::Start(const TListenAddress& address,
                                                         THandler handler,
                                                         const THttpLimits& limits,
                                                         const TWebConfig& web) {
  sockaddr_storage storage;
  bool ipv6 = false;
  if (!ListenAddress(address, &storage, &ipv6)) {
    return Failure("'" + address.Host + "' is no IPv4 or IPv6 address");
  }
  std::unique_ptr<THttpServer> server(new THttpServer(std::move(handler), limits));
  if (!web.Users.empty()) {
    TResult<std::unique_ptr<TBasicAuth>> auth = TBasicAuth::Create(web.Users);
    if (!auth) return auth.Failed();
    server->auth_ = std::move(*auth);
  }
  unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_AUTO | MHD_USE_ITC;
  if (ipv6) flags |= MHD_USE_IPv6;
  // The TLS options, when there are any, come as an array; the library keeps pointers to the
  // texts, which the server holds.
  std::vector<MHD_OptionItem> tls_options;
  if (web.Tls) {
    flags |= MHD_USE_TLS;
    server->tls_ = web.Tls;
    server->tls_priorities_ = TlsPriorities(*web.Tls);
    tls_options.push_back(TextOption(MHD_OPTION_HTTPS_MEM_CERT, server->tls_->CertPem));
    tls_options.push_back(TextOption(MHD_OPTION_HTTPS_MEM_KEY, server->tls_->KeyPem));
    tls_options.push_back(TextOption(MHD_OPTION_HTTPS_PRIORITIES, server->tls_priorities_));
    // The client CA is the trust list GnuTLS checks a client's certificate against.
    if (!server->tls_->ClientCaPem.empty()) {
      tls_options.push_back(TextOption(MHD_OPTION_HTTPS_MEM_TRUST, server->tls_->ClientCaPem));
    }
  }
  tls_options.push_back({MHD_OPTION_END, 0, nullptr});
  // One option and its values a line. No address reuse beyond the library's default: a second
  // exporter on the same port must fail, not share the port with the first.
  // clang-format off
  server->daemon_ = MHD_start_daemon(
      flags, address.Port, nullptr, nullptr, &TCallbacks::Access, server.get(),
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&storage),
      MHD_OPTION_CONNECTION_TIMEOUT, limits.IdleTimeoutSeconds,
      MHD_OPTION_CONNECTION_LIMIT, limits.MaxConnections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.MaxConnectionsPerClient,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.ConnectionMemoryBytes,
      MHD_OPTION_NOTIFY_COMPLETED, &TCallbacks::Completed, server.get(),
      MHD_OPTION_NOTIFY_CONNECTION, &TCallbacks::Connection, server.get(),
      MHD_OPTION_URI_LOG_CALLBACK, &TCallbacks::Target, server.get(),
      MHD_OPTION_UNESCAPE_CALLBACK, &TCallbacks::Unescape, nullptr,
      MHD_OPTION_ARRAY, tls_options.data(),
      MHD_OPTION_END);
  // clang-format on
  if (server->daemon_ == nullptr) {
    return Failure("cannot listen on " + address.Host + ":" + std::to_string(address.Port) +
                   " (in use, or not an address of this machine)");
  }
  server->port_ = MHD_get_daemon_info(server->daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
  return server;
}

THttpServer::~THttpServer() {
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  if (listen_fd_ >= 0) close(listen_fd_);
}

void THttpServer::RequestOpened() {
  TMutexLock lock(mutex_);
  ++open_requests_;
}

void THttpServer::RequestClosed() {
  TMutexLock lock(mutex_);
  if (--open_requests_ == 0) idle_.NotifyAll();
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
    TMutexLock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + limit;
    while (open_requests_ != 0 && idle_.WaitUntil(mutex_, until)) {
    }
    idle = open_requests_ == 0;
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  return idle;
}

}  // namespace kelvarn
