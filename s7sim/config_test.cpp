#include "s7sim/config.h"

#include <gtest/gtest.h>

namespace s7sim {
namespace {

TEST(ConfigTest, DefaultServesRackZeroSlotTwoWithPatternedAreas) {
  TSimConfig config = DefaultConfig();
  EXPECT_EQ(config.Rack, 0);
  EXPECT_EQ(config.Slot, 2);
  EXPECT_EQ(config.PduLength, 240);
  EXPECT_EQ(config.ParallelJobs, 1);
  EXPECT_EQ(config.Clock.Mode, TClockMode::Fixed);
  for (TArea area : {TArea::Inputs, TArea::Outputs, TArea::Flags}) {
    ASSERT_NE(config.Memory.Find(area, 0), nullptr);
    EXPECT_EQ(config.Memory.Find(area, 0)->size(), 1024u);
  }
  for (int db = 1; db <= 10; ++db) ASSERT_NE(config.Memory.Find(TArea::DataBlock, db), nullptr);
  EXPECT_EQ(config.Memory.Find(TArea::DataBlock, 0), nullptr);
  EXPECT_EQ(config.Memory.Find(TArea::DataBlock, 11), nullptr);
  const std::vector<uint8_t>& db3 = *config.Memory.Find(TArea::DataBlock, 3);
  EXPECT_EQ(db3[0], 3);
  EXPECT_EQ(db3[255], 2);  // 3 + 255 wraps
  EXPECT_EQ(db3[256], 4);  // 3 + 256 + 1
  EXPECT_EQ((*config.Memory.Find(TArea::Flags, 0))[1], 0x4E);
  // 256 counters and timers, each with a value of its kind: Z123 = 123 in BCD, T5 = 5 * 10 s.
  const std::vector<uint8_t>& counters = *config.Memory.Find(TArea::Counters, 0);
  const std::vector<uint8_t>& timers = *config.Memory.Find(TArea::Timers, 0);
  ASSERT_EQ(counters.size(), 512u);
  ASSERT_EQ(timers.size(), 512u);
  EXPECT_EQ(counters[246], 0x01);
  EXPECT_EQ(counters[247], 0x23);
  EXPECT_EQ(timers[10], 0x30);
  EXPECT_EQ(timers[11], 0x05);
}

TEST(ConfigTest, PatternDiffersBetweenAreasAndBetweenOffsets256Apart) {
  EXPECT_NE(PatternByte(TArea::Inputs, 0, 5), PatternByte(TArea::Outputs, 0, 5));
  EXPECT_NE(PatternByte(TArea::Flags, 0, 5), PatternByte(TArea::DataBlock, 1, 5));
  EXPECT_NE(PatternByte(TArea::DataBlock, 1, 5), PatternByte(TArea::DataBlock, 2, 5));
  for (uint32_t i = 0; i < 768; ++i) {
    EXPECT_NE(PatternByte(TArea::Flags, 0, i), PatternByte(TArea::Flags, 0, i + 256)) << i;
  }
}

TEST(ConfigTest, EveryKeyChangesItsField) {
  TSimConfig config = DefaultConfig();
  std::string error;
  ASSERT_TRUE(
      ParseConfig("# a LOGO! module\n"
                  "local_tsap 01.00   # as the client names it\n"
                  "remote_tsap 0x0200\n"
                  "tsap_reject close\n"
                  "pdu 480\r\n"
                  "parallel_jobs 3\n"
                  "\n"
                  "E 16\n"
                  "Q 8\n"
                  "M 300\n"
                  "db 20 4\n"
                  "db 3 missing\n"
                  "set M 10 01 2C\n"
                  "set DB 20 2 AA bb\n"
                  "counters 10\n"
                  "timers 4\n"
                  "set Z 5 00 42\n"
                  "set T 3 21 20\n"
                  "clock 1999-12-31 23:59:58.123\n"
                  "refuse_connections 2\n"
                  "access_denied\n"
                  "max_items 4\n"
                  "alternate_item_rc 0x0A\n"
                  "item_rc M 20 0x03\n"
                  "item_rc DB 5 7 10\n"
                  "delay_ms 50\n"
                  "stop_after 1\n"
                  "close_after 3\n"
                  "reset_in_reply 2\n"
                  "dribble\n"
                  "wrong_pdu_ref 4\n"
                  "malformed_reply 5\n"
                  "segment_size 7\n"
                  "stall_in_reply 2 2500\n"
                  "multi_item_reply no_fill\n"
                  "grant_pdu 960\n"
                  "tpdu_size 256\n"
                  "tpdu_code 0x0E\n"
                  "log_requests\n"
                  "out_of_order\n"
                  "swap_refs\n"
                  "duplicate_reply 3\n",
                  &config, &error))
      << error;
  EXPECT_TRUE(config.CheckTsaps);
  EXPECT_EQ(config.LocalTsap, 0x0100);
  EXPECT_EQ(config.RemoteTsap, 0x0200);
  EXPECT_EQ(config.TsapReject, TTsapReject::Close);
  EXPECT_EQ(config.PduLength, 480);
  EXPECT_EQ(config.ParallelJobs, 3);
  EXPECT_EQ(config.Memory.Find(TArea::Inputs, 0)->size(), 16u);
  EXPECT_EQ(config.Memory.Find(TArea::Outputs, 0)->size(), 8u);
  const std::vector<uint8_t>& flags = *config.Memory.Find(TArea::Flags, 0);
  EXPECT_EQ(flags.size(), 300u);
  EXPECT_EQ(flags[9], PatternByte(TArea::Flags, 0, 9));
  EXPECT_EQ(flags[10], 0x01);
  EXPECT_EQ(flags[11], 0x2C);
  EXPECT_EQ(flags[12], PatternByte(TArea::Flags, 0, 12));
  EXPECT_EQ(*config.Memory.Find(TArea::DataBlock, 20), (std::vector<uint8_t>{20, 21, 0xAA, 0xBB}));
  EXPECT_EQ(config.Memory.Find(TArea::DataBlock, 3), nullptr);
  const std::vector<uint8_t>& counters = *config.Memory.Find(TArea::Counters, 0);
  ASSERT_EQ(counters.size(), 20u);
  EXPECT_EQ(counters[10], 0x00);
  EXPECT_EQ(counters[11], 0x42);
  EXPECT_EQ(counters[12], PatternByte(TArea::Counters, 0, 12));
  const std::vector<uint8_t>& timers = *config.Memory.Find(TArea::Timers, 0);
  EXPECT_EQ(timers, (std::vector<uint8_t>{0x10, 0x00, 0x20, 0x01, 0x30, 0x02, 0x21, 0x20}));
  EXPECT_EQ(config.Clock.At.Year, 1999);
  EXPECT_EQ(config.Clock.At.Second, 58);
  EXPECT_EQ(config.Clock.At.Millisecond, 123);
  const TSimFaults& faults = config.Faults;
  EXPECT_EQ(faults.RefuseConnections, 2);
  EXPECT_TRUE(faults.AccessDenied);
  EXPECT_EQ(faults.MaxItems, 4);
  EXPECT_EQ(faults.AlternateItemRc, 0x0A);
  ASSERT_EQ(faults.ItemReturnCodes.size(), 2u);
  EXPECT_EQ(faults.ItemReturnCodes[1].Db, 5);
  EXPECT_EQ(faults.ItemReturnCodes[1].ReturnCode, 10);
  EXPECT_EQ(faults.DelayMs, 50);
  EXPECT_EQ(faults.StopAfterJobs, 1);
  EXPECT_EQ(faults.CloseAfterJobs, 3);
  EXPECT_EQ(faults.ResetInReply, 2);
  EXPECT_EQ(faults.MultiItemReply, TMultiItemReply::NoFill);
  EXPECT_EQ(faults.GrantPdu, 960);
  EXPECT_EQ(faults.TpduLimit, 256);
  EXPECT_EQ(faults.TpduCode, 0x0E);
  EXPECT_TRUE(faults.Dribble);
  EXPECT_EQ(faults.WrongPduRef, 4);
  EXPECT_EQ(faults.MalformedReply, 5);
  EXPECT_EQ(faults.SegmentSize, 7);
  EXPECT_EQ(faults.StallInReply, 2);
  EXPECT_EQ(faults.StallMs, 2500);
  EXPECT_TRUE(faults.LogRequests);
  EXPECT_TRUE(faults.OutOfOrder);
  EXPECT_TRUE(faults.SwapRefs);
  EXPECT_EQ(faults.DuplicateReply, 3);
}

TEST(ConfigTest, ClockModes) {
  TSimConfig config = DefaultConfig();
  std::string error;
  ASSERT_TRUE(ParseConfig("clock invalid", &config, &error));
  EXPECT_EQ(config.Clock.Mode, TClockMode::Invalid);
  ASSERT_TRUE(ParseConfig("clock error", &config, &error));
  EXPECT_EQ(config.Clock.Mode, TClockMode::Error);
  ASSERT_TRUE(ParseConfig("clock 2022-01-18 08:05:09", &config, &error));
  EXPECT_EQ(config.Clock.Mode, TClockMode::Fixed);
  EXPECT_EQ(config.Clock.At.Millisecond, 0);
}

TEST(ConfigTest, BadLinesNameTheirLineNumber) {
  const char* bad_lines[] = {
      "rack 8",
      "slot -1",
      "slot 2 3",
      "pdu 32",
      "pdu 961",
      "parallel_jobs 0",
      "parallel_jobs 65",
      "parallel_jobs",
      "local_tsap 1.2.3",
      "remote_tsap x",
      "tsap_reject maybe",
      "E 70000",
      "db 0 10",
      "db 5",
      "db 5 big",
      "set M 1023 01 02",
      "set M 10 1",
      "set DB 99 0 01",
      "set X 0 01",
      "set Z 5 00",
      "set T 256 00 01",
      "counters 32768",
      "timers",
      "Z 10",
      "clock 2022-13-01 00:00:00",
      "clock 2090-01-01 00:00:00",
      "clock 2022-01-01 24:00:00",
      "clock tomorrow",
      "item_rc M 20",
      "item_rc DB 20 0x03",
      "item_rc M 20 0x100",
      "delay_ms",
      "stop_after -1",
      "reset_in_reply 0",
      "dribble 1",
      "segment_size 0",
      "stall_in_reply 2",
      "stall_in_reply 0 100",
      "log_requests all",
      "out_of_order 2",
      "swap_refs 1",
      "duplicate_reply 0",
      "multi_item_reply",
      "multi_item_reply sometimes",
      "grant_pdu 63",
      "tpdu_size 200",
      "tpdu_size 3000",
      "tpdu_size 16384",
      "tpdu_code 0x100",
      "access_denied yes",
      "single_item_reads 1",
      "max_items 0",
      "alternate_item_rc 0xFF",
      "alternate_item_rc",
      "colour red",
  };
  for (const char* line : bad_lines) {
    TSimConfig config = DefaultConfig();
    std::string error;
    EXPECT_FALSE(ParseConfig(std::string("# ok\nrack 1\n") + line + "\n", &config, &error)) << line;
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << line << " -> " << error;
  }
}

TEST(ConfigTest, AcceptsTsapsByRackAndSlotOrByExplicitTsaps) {
  TSimConfig config = DefaultConfig();
  config.Rack = 1;
  config.Slot = 3;  // station byte 0x23
  struct TCase {
    uint16_t Calling, Called;
    bool Accepted;
  } rack_slot_cases[] = {
      {0x0100, 0x0123, true},  {0x0100, 0x0223, true},  {0x4D57, 0x0323, true},
      {0x0100, 0x0023, false}, {0x0100, 0x0423, false}, {0x0100, 0x0102, false},
  };
  for (const TCase& c : rack_slot_cases) {
    EXPECT_EQ(AcceptsTsaps(config, c.Calling, c.Called), c.Accepted) << std::hex << c.Called;
  }
  std::string error;
  ASSERT_TRUE(ParseConfig("local_tsap 0100\nremote_tsap 02.00", &config, &error));
  EXPECT_TRUE(AcceptsTsaps(config, 0x0100, 0x0200));
  EXPECT_FALSE(AcceptsTsaps(config, 0x0200, 0x0200));
  EXPECT_FALSE(AcceptsTsaps(config, 0x0100, 0x0123));
}

TEST(ConfigTest, ItemFaultCoversTheBytesOfARead) {
  TSimFaults faults;
  faults.ItemReturnCodes.push_back({TArea::Flags, 0, 20, 0x03});
  faults.ItemReturnCodes.push_back({TArea::DataBlock, 5, 0, 0x05});
  EXPECT_EQ(ForcedItemReturnCode(faults, TArea::Flags, 0, 20, 1), 0x03);
  EXPECT_EQ(ForcedItemReturnCode(faults, TArea::Flags, 0, 10, 11), 0x03);
  EXPECT_EQ(ForcedItemReturnCode(faults, TArea::Flags, 0, 10, 10), 0);
  EXPECT_EQ(ForcedItemReturnCode(faults, TArea::Flags, 0, 21, 4), 0);
  EXPECT_EQ(ForcedItemReturnCode(faults, TArea::Inputs, 0, 20, 1), 0);
  EXPECT_EQ(ForcedItemReturnCode(faults, TArea::DataBlock, 5, 0, 2), 0x05);
  EXPECT_EQ(ForcedItemReturnCode(faults, TArea::DataBlock, 6, 0, 2), 0);
}

TEST(ConfigTest, MissingFileIsReported) {
  TSimConfig config;
  std::string error;
  EXPECT_FALSE(LoadConfigFile("/nonexistent/sim.conf", &config, &error));
  EXPECT_NE(error.find("/nonexistent/sim.conf"), std::string::npos);
}

}  // namespace
}  // namespace s7sim
