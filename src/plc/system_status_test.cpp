#include "plc/system_status.h"

#include <gtest/gtest.h>

#include <string>

#include "plc/diag_event_text.h"
#include "s7/include/drovik.h"
#include "support/hex_bytes.h"

namespace kelvarn {
namespace {

TEST(SystemStatus, OperatingStateAndItsTransition) {
  // Stopped by the mode switch, coming from RUN.
  const std::string block = BytesOfHex(
      "04 24 00 00 00 14 00 01 43 03 FF 84 00 00 00 00 00 00 00 00 23 05 06 07 08 09 25 07");
  TOperatingState state;
  std::string error;
  ASSERT_TRUE(DecodeOperatingState(block, &state, &error)) << error;
  EXPECT_EQ(state.Mode, 0x04);
  EXPECT_EQ(state.PreviousMode, 0x08);
  EXPECT_EQ(state.State, DROVIK_CPU_STATUS_STOP);
  EXPECT_EQ(state.EventId, 0x4303);
  EXPECT_EQ(ModeText(state.Mode), "STOP (internal)");
  EXPECT_EQ(ModeText(state.PreviousMode), "RUN");
  EXPECT_EQ(DiagEventText(state.EventId), "STOP caused by stop switch being activated");
}

TEST(SystemStatus, EveryModeFoldsToTheLibrarysState) {
  struct Case {
    int mode;
    const char* text;
    int32_t state;
    const char* state_text;
  } cases[] = {
      {0x01, "STOP (update)", DROVIK_CPU_STATUS_STOP, "STOP"},
      {0x03, "STOP (self initialization)", DROVIK_CPU_STATUS_STOP, "STOP"},
      {0x05, "STARTUP (warm restart)", DROVIK_CPU_STATUS_STARTUP, "STARTUP"},
      {0x06, "STARTUP (cold restart)", DROVIK_CPU_STATUS_STARTUP, "STARTUP"},
      {0x07, "STARTUP (hot restart)", DROVIK_CPU_STATUS_STARTUP, "STARTUP"},
      {0x08, "RUN", DROVIK_CPU_STATUS_RUN, "RUN"},
      {0x09, "RUN (redundant)", DROVIK_CPU_STATUS_RUN, "RUN"},
      {0x0A, "HOLD", DROVIK_CPU_STATUS_HOLD, "HOLD"},
      {0x0B, "LINK-UP", DROVIK_CPU_STATUS_STARTUP, "STARTUP"},
      {0x0D, "DEFECT", DROVIK_CPU_STATUS_DEFECT, "DEFECT"},
      {0x0E, "mode 0x0E", DROVIK_CPU_STATUS_UNKNOWN, "UNKNOWN"},
      {0x00, "mode 0x00", DROVIK_CPU_STATUS_UNKNOWN, "UNKNOWN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModeText(c.mode), c.text) << c.mode;
    EXPECT_EQ(ModeState(c.mode), c.state) << c.mode;
    EXPECT_STREQ(StateText(ModeState(c.mode)), c.state_text) << c.mode;
  }
}

TEST(SystemStatus, FaultLedsLitOrFlashing) {
  // SF on, BUS1F flashing slowly, RUN on, MAINT on, BAF off, an LED of rack 1's master CPU.
  const std::string block = BytesOfHex(
      "00 74 00 00 00 04 00 06 00 01 01 00 00 0B 00 02 00 04 01 00 00 15 01 00 00 08 00 00 "
      "09 0D 01 01");
  std::vector<TLed> leds;
  std::string error;
  ASSERT_TRUE(DecodeLeds(block, &leds, &error)) << error;
  ASSERT_EQ(leds.size(), 6u);
  EXPECT_EQ(leds[1].Flashing, 2);
  EXPECT_EQ(leds[5].Rack, 1);
  EXPECT_TRUE(leds[5].Master);
  std::string lit;
  for (const TLed& led : LitFaultLeds(leds)) lit += LedName(led.Id) + " ";
  EXPECT_EQ(lit, "SF BUS1F REDF ");
  EXPECT_EQ(LedName(0x99), "LED 0x99");
  EXPECT_FALSE(IsFaultLed(0x99));
}

TEST(SystemStatus, DiagnosticBufferNewestFirst) {
  const std::string block = BytesOfHex(
      "00 A0 00 00 00 14 00 03 "
      "43 03 FF 84 00 00 00 00 00 00 00 00 23 05 06 07 08 09 25 07 "
      "39 42 01 02 03 04 05 06 07 08 09 0A 99 12 31 23 59 58 99 90 "
      "11 11 00 00 00 00 00 00 00 00 00 00 22 13 01 00 00 00 00 00");
  std::vector<TDiagEvent> events;
  std::string error;
  ASSERT_TRUE(DecodeDiagBuffer(block, &events, &error)) << error;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].EventId, 0x4303);
  ASSERT_TRUE(events[0].TimeValid);
  EXPECT_EQ(DateAndTimeText(events[0].Time), "2023-05-06 07:08:09.250");
  EXPECT_EQ(events[0].Time.Weekday, 7);
  EXPECT_EQ(events[1].Information, BytesOfHex("01 02 03 04 05 06 07 08 09 0A"));
  ASSERT_TRUE(events[1].TimeValid);
  EXPECT_EQ(DateAndTimeText(events[1].Time), "1999-12-31 23:59:58.999");
  // Month 13 is no date: the entry stands, its time is flagged, its bytes kept.
  EXPECT_FALSE(events[2].TimeValid);
  EXPECT_EQ(events[2].TimeBytes, BytesOfHex("22 13 01 00 00 00 00 00"));
}

TEST(SystemStatus, DateAndTimeRejectsWhatIsNoDate) {
  const char* bad[] = {"22 01 18 08 05 09 12 3A", "22 1A 18 08 05 09 12 30",
                       "22 00 18 08 05 09 12 30", "22 01 32 08 05 09 12 30",
                       "22 01 18 24 05 09 12 30", "22 01 18 08 60 09 12 30",
                       "22 01 18 08 05 09 12 38", "22 01 18 08 05 09"};
  for (const char* bytes : bad) {
    TDateAndTime at;
    EXPECT_FALSE(DecodeDateAndTime(BytesOfHex(bytes), &at)) << bytes;
  }
  TDateAndTime at;
  ASSERT_TRUE(DecodeDateAndTime(BytesOfHex("89 12 31 23 59 59 99 97"), &at));
  EXPECT_EQ(DateAndTimeText(at), "2089-12-31 23:59:59.999");
}

TEST(SystemStatus, ConnectionsProtectionAndChecksums) {
  std::string error;
  TCommunicationLimits limits;
  ASSERT_TRUE(DecodeCommunicationLimits(
      BytesOfHex("01 31 00 01 00 28 00 01 00 01 00 F0 00 10 00 02 DC 6C 00 00 00 00 "
                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
      &limits, &error))
      << error;
  EXPECT_EQ(limits.MaxPdu, 240);
  EXPECT_EQ(limits.MaxConnections, 16);

  TConnectionStatus status;
  ASSERT_TRUE(DecodeConnectionStatus(
      BytesOfHex("01 32 00 01 00 28 00 01 00 01 00 01 00 01 00 03 00 02 00 04 00 01 00 09 "
                 "00 02 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
      &status, &error))
      << error;
  EXPECT_EQ(status.UsedPg, 3);
  EXPECT_EQ(status.UsedOp, 2);
  EXPECT_EQ(status.Configured, 4);
  EXPECT_EQ(status.Established, 1);
  EXPECT_EQ(status.Free, 9);
  EXPECT_EQ(status.InUse(), 6);
  EXPECT_EQ(status.Load, 20);

  TProtection protection;
  ASSERT_TRUE(DecodeProtection(
      BytesOfHex("01 32 00 04 00 28 00 01 00 04 00 01 00 02 00 03 00 02 00 00 00 00 00 01 "
                 "34 12 78 56 BC 9A F0 DE 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
      &protection, &error))
      << error;
  EXPECT_EQ(protection.KeySwitchLevel, 1);
  EXPECT_EQ(protection.AssignedLevel, 2);
  EXPECT_EQ(protection.Level, 3);
  EXPECT_STREQ(ModeSwitchText(protection.ModeSwitch), "RUN-P");
  EXPECT_TRUE(protection.ChecksumsValid);
  EXPECT_EQ(protection.Checksums[0], 0x1234);
  EXPECT_EQ(protection.Checksums[3], 0xDEF0);
  EXPECT_STREQ(ModeSwitchText(9), "undefined");
}

TEST(SystemStatus, IdentityFromBothLists) {
  TIdentity identity;
  std::string error;
  ASSERT_TRUE(DecodeModuleIdentity(
      BytesOfHex(
          "00 11 00 00 00 1C 00 03 "
          "00 01 36 45 53 37 20 33 31 35 2D 32 45 48 31 34 2D 30 41 42 30 20 00 00 00 04 00 00 "
          "00 06 36 45 53 37 20 33 31 35 2D 32 45 48 31 34 2D 30 41 42 30 20 00 00 56 04 00 00 "
          "00 07 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 00 00 56 03 02 08"),
      &identity, &error))
      << error;
  EXPECT_EQ(identity.OrderNumber, "6ES7 315-2EH14-0AB0");
  EXPECT_EQ(identity.HardwareVersion, "V4.0.0");
  EXPECT_EQ(identity.FirmwareVersion, "V3.2.8");
  // Names filled with 00 bytes; the serial number fills its 24.
  auto component = [](char index, const std::string& text) {
    std::string record = std::string{'\0', index} + text;
    record.resize(34, '\0');
    return record;
  };
  ASSERT_TRUE(DecodeComponentIdentity(BytesOfHex("00 1C 00 00 00 22 00 02") +
                                          component(1, "Press") +
                                          component(5, "S C-12345678901234567890"),
                                      &identity, &error))
      << error;
  EXPECT_EQ(identity.PlantName, "Press");
  EXPECT_EQ(identity.Serial, "S C-12345678901234567890");
  EXPECT_EQ(identity.OrderNumber, "6ES7 315-2EH14-0AB0");
}

TEST(SystemStatus, BlocksThatDoNotHoldTheListFailWithWhy) {
  struct Case {
    const char* what;
    const char* block;
    const char* error;
  } cases[] = {
      {"no header", "04 24 00 00 00 14", "a status list of 6 bytes has no header"},
      {"a record short", "04 24 00 00 00 14 00 01 43 03 FF 84",
       "list 0x0424 index 0x0000: 1 records of 20 bytes do not fit its 4 bytes"},
      {"records too short for the fields", "04 24 00 00 00 02 00 01 43 03",
       "list 0x0424 index 0x0000: records of 2 bytes, not the 4 of its fields"},
      {"another list", "00 74 00 00 00 04 00 00",
       "list 0x0074 index 0x0000 where list 0x0024 was expected"},
      {"no record", "04 24 00 00 00 14 00 00", "list 0x0424 holds no mode transition"},
  };
  for (const Case& c : cases) {
    TOperatingState state;
    std::string error;
    EXPECT_FALSE(DecodeOperatingState(BytesOfHex(c.block), &state, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  TProtection protection;
  std::string error;
  EXPECT_FALSE(DecodeProtection(BytesOfHex("01 32 00 01 00 28 00 00"), &protection, &error));
  EXPECT_EQ(error, "list 0x0132 index 0x0001 where list 0x0032 index 0x0004 was expected");
}

TEST(SystemStatus, EventTextsAndTheirClasses) {
  EXPECT_EQ(DiagEventText(0x4302), "Mode transition from STARTUP to RUN");
  EXPECT_EQ(DiagEventText(0x39C1), "Expansion rack failure (1 to 21), entering state");
  EXPECT_EQ(DiagEventText(0x39D9), "Asynchronous error, event 0x39D9, entering state");
  EXPECT_EQ(DiagEventText(0xA002), "User event, event 0xA002, leaving state");
  EXPECT_EQ(DiagEventText(0x0000), "Event, event 0x0000, leaving state");
}

}  // namespace
}  // namespace kelvarn
