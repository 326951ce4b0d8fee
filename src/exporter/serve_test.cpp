#include "exporter/serve.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

TEST(ListenArgumentTest, PortAloneListensOnLoopback) {
  struct TCase {
    const char* text;
    bool ok;
    const char* host;
    unsigned port;
  } cases[] = {
      {"9952", true, "127.0.0.1", 9952},
      {"0.0.0.0:9100", true, "0.0.0.0", 9100},
      {"[::1]:9952", true, "::1", 9952},
      {"0", true, "127.0.0.1", 0},
      {"65535", true, "127.0.0.1", 65535},
      {"65536", false, "", 0},
      {"", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {":9952", false, "", 0},
      {"::1:9952", false, "", 0},
      {"9952x", false, "", 0},
      {"-1", false, "", 0},
  };
  for (const auto& c : cases) {
    const auto address = ParseListenArgument(c.text);
    ASSERT_EQ(address.Ok(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(address.Text(), "the listen address is not [ADDRESS:]PORT") << c.text;
      continue;
    }
    EXPECT_EQ(address->Host, c.host) << c.text;
    EXPECT_EQ(address->Port, c.port) << c.text;
  }
}

TEST(ListenArgumentTest, TheServeArgumentsTakeTheAddressAndTheWebConfigInAnyOrder) {
  struct TCase {
    std::vector<std::string_view> arguments;
    const char* error;  // empty: accepted
    const char* host;
    unsigned port;
    const char* web_config;
  } cases[] = {
      {{}, "", "127.0.0.1", 9952, ""},
      {{"9100"}, "", "127.0.0.1", 9100, ""},
      {{"--web.config.file=/etc/kelvarn/web.yml"}, "", "127.0.0.1", 9952, "/etc/kelvarn/web.yml"},
      {{"--web.config.file=web.yml", "[::1]:9100"}, "", "::1", 9100, "web.yml"},
      {{"0.0.0.0:9100", "--web.config.file", "web.yml"}, "", "0.0.0.0", 9100, "web.yml"},
      {{"--web.config.file="}, "--web.config.file needs a file name", "", 0, ""},
      {{"--web.config.file"}, "--web.config.file needs a file name", "", 0, ""},
      {{"--web.config.file=a", "--web.config.file=b"},
       "--web.config.file is given twice",
       "",
       0,
       ""},
      {{"9100", "9101"}, "--serve takes one listen address", "", 0, ""},
      {{"localhost:x"}, "the listen address is not [ADDRESS:]PORT", "", 0, ""},
      {{"--web-config=a"}, "unknown option --web-config=a", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : std::string(c.arguments[0]));
    const auto parsed = ParseServeArguments(c.arguments);
    ASSERT_EQ(parsed.Ok(), std::string(c.error).empty());
    if (!parsed) {
      EXPECT_EQ(parsed.Text(), c.error);
      continue;
    }
    EXPECT_EQ(parsed->Address.Host, c.host);
    EXPECT_EQ(parsed->Address.Port, c.port);
    EXPECT_EQ(parsed->WebConfigFile, c.web_config);
  }
}

}  // namespace
}  // namespace kelvarn
