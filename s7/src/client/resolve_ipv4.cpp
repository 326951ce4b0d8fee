// The name lookup of the socket seam: getaddrinfo is the same call on Winsock and on BSD
// sockets, so one source serves both; only its headers differ.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

#include "s7/src/client/errors.h"
#include "s7/src/client/socket.h"

namespace drovik {

int ResolveIpv4(const std::string& host, bool numeric_only, uint32_t* address) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = numeric_only ? AI_NUMERICHOST : 0;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return kErrTcpHostNotFound;
  }
  sockaddr_in resolved;
  std::memcpy(&resolved, found->ai_addr, sizeof resolved);
  freeaddrinfo(found);
  *address = resolved.sin_addr.s_addr;
  return 0;
}

}  // namespace drovik
