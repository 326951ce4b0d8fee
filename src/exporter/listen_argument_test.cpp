#include "exporter/listen_argument.h"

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
    ASSERT_EQ(address.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(address->Host, c.host) << c.text;
    EXPECT_EQ(address->Port, c.port) << c.text;
  }
}

}  // namespace
}  // namespace kelvarn
