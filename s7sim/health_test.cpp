#include "s7sim/health.h"

#include <gtest/gtest.h>

#include "s7sim/config.h"

namespace s7sim {
namespace {

TEST(HealthConfigTest, EveryKeySetsItsFact) {
  TSimConfig config = DefaultConfig();
  std::string error;
  ASSERT_TRUE(
      ParseConfig("model s7-400\n"
                  "state STOP 0x4303\n"
                  "mode_switch run-p\n"
                  "protection 3\n"
                  "led SF on\n"
                  "led bus1f flash\n"
                  "led 0x80 flash_slow\n"
                  "led RUN off\n"
                  "diag 0x4303 2023-05-06 07:08:09.250\n"
                  "diag 0x3501 2023-05-06 07:00:00\n"
                  "connections 5 32\n"
                  "checksums 1 0x2 0xABCD 0xFFFF\n"
                  "order_number 6ES7 414-3XM07-0AB0\n"
                  "firmware V6.0.10\n"
                  "module_name CPU  414-3\n"
                  "plant_name Press line 7\n"
                  "serial S Q-X1Y2\n",
                  &config, &error))
      << error;
  const THealth& h = config.Health;
  EXPECT_EQ(h.Model, TModel::S7_400);
  EXPECT_EQ(h.Mode, 0x04);
  EXPECT_EQ(h.PreviousMode, 0x08);
  EXPECT_EQ(h.ModeEvent, 0x4303);
  EXPECT_EQ(h.ModeSwitch, 2);
  EXPECT_EQ(h.Protection, 3);
  auto led = [&](uint8_t id) {
    for (const TLedSetting& l : h.Leds) {
      if (l.Id == id) return std::make_pair(int{l.On}, int{l.Flashing});
    }
    return std::make_pair(-1, -1);
  };
  EXPECT_EQ(led(0x01), std::make_pair(1, 0));
  EXPECT_EQ(led(0x0B), std::make_pair(1, 1));
  EXPECT_EQ(led(0x80), std::make_pair(1, 2));
  EXPECT_EQ(led(0x04), std::make_pair(0, 0));
  EXPECT_TRUE(h.RunLedSet);
  EXPECT_FALSE(h.StopLedSet);
  // The file's diag lines replace the default buffer, in the order written.
  ASSERT_EQ(h.Diagnostics.size(), 2u);
  EXPECT_EQ(h.Diagnostics[0].EventId, 0x4303);
  EXPECT_EQ(h.Diagnostics[0].At.Millisecond, 250);
  EXPECT_EQ(h.Diagnostics[1].EventId, 0x3501);
  EXPECT_EQ(h.ConnectionsInUse, 5);
  EXPECT_EQ(h.ConnectionsMax, 32);
  EXPECT_EQ(h.Checksums[2], 0xABCD);
  EXPECT_EQ(h.Identity.OrderNumber, "6ES7 414-3XM07-0AB0");
  EXPECT_EQ(h.Identity.Firmware[2], 10);
  EXPECT_EQ(h.Identity.ModuleName, "CPU 414-3");
  EXPECT_EQ(h.Identity.PlantName, "Press line 7");
  EXPECT_EQ(h.Identity.Serial, "S Q-X1Y2");
  // The model's identity stays where no line set it.
  EXPECT_EQ(h.Identity.ModuleTypeName, "CPU 416-3 PN/DP");
}

TEST(HealthConfigTest, BadLinesNameTheirLineNumber) {
  const char* bad_lines[] = {
      "model s7-200",
      "state running",
      "state 16",
      "state run 0x10000",
      "mode_switch up",
      "protection 0",
      "protection 4",
      "led XF on",
      "led SF blink",
      "led 256 on",
      "diag 0x4302 2022-01-18",
      "diag 0x4302 1989-01-01 00:00:00",
      "diag event 2022-01-18 00:00:00",
      "connections 17 16",
      "connections 1 0",
      "checksums 1 2 3",
      "checksums 1 2 3 0x10000",
      "order_number 6ES7 315-2EH14-0AB0 too long",
      "firmware 3.2.8",
      "firmware V3.2",
      "firmware V3.2.256",
      "module_name",
      "plant_name a name of more than twenty-four",
      "list_piece_size 0",
      "refuse_list 0x10000",
      "malformed_list",
  };
  for (const char* line : bad_lines) {
    TSimConfig config = DefaultConfig();
    std::string error;
    EXPECT_FALSE(ParseConfig(std::string("# ok\nrack 1\n") + line + "\n", &config, &error)) << line;
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << line << " -> " << error;
  }
}

}  // namespace
}  // namespace s7sim
