#include "exporter/listen_argument.h"

#include <charconv>

namespace kelvarn {

std::optional<TListenAddress> ParseListenArgument(std::string_view text) {
  TListenAddress address;
  address.Host = kDefaultListenHost;
  const std::size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return std::nullopt;  // an IPv6 address must stand in brackets
    }
    if (host.empty()) return std::nullopt;
    address.Host = std::string(host);
  }
  unsigned value = 0;
  const auto parsed = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() ||
      value > 65535) {
    return std::nullopt;
  }
  address.Port = static_cast<std::uint16_t>(value);
  return address;
}

}  // namespace kelvarn
