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

std::optional<TServeArguments> ParseServeArguments(const std::vector<std::string_view>& arguments,
                                                   std::string* error) {
  constexpr std::string_view kWebConfig = "--web.config.file";
  error->clear();
  TServeArguments parsed;
  bool have_address = false;
  bool have_web_config = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kWebConfig || argument.rfind(std::string(kWebConfig) + "=", 0) == 0) {
      std::string_view file;
      if (argument == kWebConfig) {
        if (i + 1 < arguments.size()) file = arguments[++i];
      } else {
        file = argument.substr(kWebConfig.size() + 1);
      }
      if (file.empty()) *error = "--web.config.file needs a file name";
      if (have_web_config) *error = "--web.config.file is given twice";
      if (!error->empty()) return std::nullopt;
      parsed.WebConfigFile = std::string(file);
      have_web_config = true;
    } else if (argument.rfind("-", 0) == 0 && argument.size() > 1) {
      *error = "unknown option " + std::string(argument);
      return std::nullopt;
    } else {
      const std::optional<TListenAddress> address = ParseListenArgument(argument);
      if (have_address) *error = "--serve takes one listen address";
      if (!address) *error = "the listen address is not [ADDRESS:]PORT";
      if (!error->empty()) return std::nullopt;
      parsed.Address = *address;
      have_address = true;
    }
  }
  return parsed;
}

}  // namespace kelvarn
