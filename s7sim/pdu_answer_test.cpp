#include "s7sim/pdu_answer.h"

#include <gtest/gtest.h>

#include "s7/src/codec/read_var.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7sim/test_bytes.h"

namespace s7sim {
namespace {

using testing::Hex;
using testing::ToHex;

const std::string kSetup480 = Hex("32 01 00 00 00 01 00 08 00 00 F0 00 00 01 00 01 01 E0");
const std::string kReadDb1Bytes0To3 =
    Hex("32 01 00 00 00 01 00 0E 00 00 04 01 12 0A 10 02 00 04 00 01 84 00 00 00");
const std::string kReadClock =
    Hex("32 07 00 00 00 05 00 08 00 04 00 01 12 04 11 47 01 00 0A 00 00 00");

class PduAnswerTest : public ::testing::Test {
 protected:
  // Answers after a setup, so that reads are served.
  std::string Answer(const std::string& pdu) {
    if (!state_.SetupDone) {
      EXPECT_TRUE(AnswerPdu(config_, &state_, kSetup480).has_value());
    }
    std::optional<std::string> answer = AnswerPdu(config_, &state_, pdu);
    return answer ? *answer : "closed";
  }

  // The return code and data of each item of a read of `items`.
  std::vector<std::pair<int, std::string>> ReadItems(const std::vector<drovik::ReadItem>& items) {
    std::string answer = Answer(drovik::BuildReadJob(7, items));
    std::vector<drovik::ItemData> data;
    drovik::S7Pdu reply;
    bool ok = drovik::ParseS7Pdu(answer, &reply) == drovik::Fault::kNone &&
              reply.header.rosctr == drovik::kRosctrAckData && reply.header.pdu_ref == 7 &&
              reply.header.error_class == 0 && reply.header.error_code == 0 &&
              drovik::ParseReadReplyItems(reply.param, reply.data, items.size(), &data) ==
                  drovik::Fault::kNone;
    EXPECT_TRUE(ok) << ToHex(answer);
    std::vector<std::pair<int, std::string>> result;
    for (const drovik::ItemData& item : data) {
      result.emplace_back(item.return_code, std::string(item.data));
    }
    return result;
  }

  TSimConfig config_ = DefaultConfig();
  TSessionState state_;
};

TEST_F(PduAnswerTest, SetupGrantsTheConfiguredPduWhenTheClientAsksMore) {
  std::optional<std::string> answer = AnswerPdu(config_, &state_, kSetup480);
  ASSERT_TRUE(answer);
  EXPECT_EQ(ToHex(*answer), "32 03 00 00 00 01 00 08 00 00 00 00 F0 00 00 01 00 01 00 F0");
  EXPECT_EQ(state_.PduLength, 240);
  std::string setup_100 = kSetup480;
  setup_100[17] = 100;
  setup_100[16] = 0;
  EXPECT_EQ(ToHex(Answer(setup_100)).substr(54), "00 64");
  EXPECT_EQ(state_.PduLength, 100);
}

TEST_F(PduAnswerTest, SetupGrantsTheSmallerOfWishAndParallelJobsInEachAmqField) {
  struct TCase {
    int Configured;
    const char* Wish;     // AmQ calling and called asked for
    const char* Granted;  // as answered
    int InFlight;         // jobs the client may keep in flight
  } cases[] = {
      {1, "00 08 00 08", "00 01 00 01", 1},  // the default grants one job whatever is asked
      {3, "00 08 00 08", "00 03 00 03", 3},
      {3, "00 02 00 08", "00 02 00 03", 2},  // the calling field limits the client
      {8, "00 00 00 00", "00 01 00 01", 1},  // a wish of 0 counts as 1
      {64, "01 00 00 40", "00 40 00 40", 64},
  };
  for (const TCase& c : cases) {
    config_.ParallelJobs = c.Configured;
    state_ = TSessionState();
    std::string setup = kSetup480.substr(0, 12) + Hex(c.Wish) + kSetup480.substr(16);
    std::optional<std::string> answer = AnswerPdu(config_, &state_, setup);
    ASSERT_TRUE(answer);
    EXPECT_EQ(ToHex(answer->substr(14)), std::string(c.Granted) + " 00 F0") << c.Wish;
    EXPECT_EQ(state_.ParallelJobs, c.InFlight) << c.Wish;
  }
}

TEST_F(PduAnswerTest, ReadsFourBytesOfDb1) {
  EXPECT_EQ(ToHex(Answer(kReadDb1Bytes0To3)),
            "32 03 00 00 00 01 00 02 00 08 00 00 04 01 FF 04 00 20 01 02 03 04");
}

TEST_F(PduAnswerTest, ReadBeforeSetupAndUnknownFunctionAreNotSupported) {
  std::optional<std::string> answer = AnswerPdu(config_, &state_, kReadDb1Bytes0To3);
  ASSERT_TRUE(answer);
  EXPECT_EQ(ToHex(*answer), "32 02 00 00 00 01 00 00 00 00 81 04");
  std::string write_var = kReadDb1Bytes0To3;
  write_var[10] = 0x05;
  EXPECT_EQ(ToHex(Answer(write_var)), "32 02 00 00 00 01 00 00 00 00 81 04");
}

TEST_F(PduAnswerTest, AccessDeniedAnswersEveryReadLikePutGetOff) {
  config_.Faults.AccessDenied = true;
  std::string read = kReadDb1Bytes0To3;
  read[5] = 0x02;
  EXPECT_EQ(ToHex(Answer(read)), "32 02 00 00 00 02 00 00 00 00 81 04");
}

TEST_F(PduAnswerTest, EachItemGetsItsOwnReturnCode) {
  config_.Faults.ItemReturnCodes.push_back({TArea::Flags, 0, 20, 0x03});
  config_.Faults.ItemReturnCodes.push_back({TArea::Counters, 0, 10, 0x0A});
  using drovik::ReadItem;
  auto bytes = [](uint8_t area, uint16_t db, uint32_t start, uint16_t count) {
    return ReadItem{drovik::kTsByte, count, db, area, start * 8};
  };
  struct TCase {
    const char* Name;
    ReadItem Item;
    int ReturnCode;
    std::string Data;
  } cases[] = {
      {"E 0..2", bytes(0x81, 0, 0, 3), 0xFF, "\x45\x46\x47"},
      {"A last byte", bytes(0x82, 0, 1023, 1), 0xFF, std::string(1, '\x43')},
      {"M beyond the end", bytes(0x83, 0, 1023, 2), 0x05, ""},
      {"M forced", bytes(0x83, 0, 18, 4), 0x03, ""},
      {"M next to the forced byte", bytes(0x83, 0, 21, 1), 0xFF, std::string(1, '\x62')},
      {"missing DB", bytes(0x84, 11, 0, 1), 0x0A, ""},
      {"unknown area (IEC counters)", bytes(0x1E, 0, 0, 1), 0x0A, ""},
      {"Z5..Z7", ReadItem{drovik::kTsCounter, 3, 0, 0x1C, 5}, 0xFF, Hex("00 05 00 06 00 07")},
      {"T254, T255, the last two", ReadItem{drovik::kTsTimer, 2, 0, 0x1D, 254}, 0xFF,
       Hex("32 54 12 55")},
      {"T255 and one past the last", ReadItem{drovik::kTsTimer, 2, 0, 0x1D, 255}, 0x05, ""},
      {"Z9..Z10, Z10 forced", ReadItem{drovik::kTsCounter, 2, 0, 0x1C, 9}, 0x0A, ""},
      {"bytes of the counters", bytes(0x1C, 0, 0, 2), 0x06, ""},
      {"a counter size on the timers", ReadItem{drovik::kTsCounter, 1, 0, 0x1D, 0}, 0x06, ""},
      {"no bytes", bytes(0x83, 0, 0, 0), 0x05, ""},
      {"bit number on bytes", ReadItem{drovik::kTsByte, 1, 0, 0x83, 8 * 5 + 3}, 0x05, ""},
      {"counter size", ReadItem{drovik::kTsCounter, 1, 0, 0x83, 0}, 0x06, ""},
      {"M 1.1 as a bit", ReadItem{drovik::kTsBit, 1, 0, 0x83, 8 * 1 + 1}, 0xFF,
       std::string(1, '\x01')},  // 0x4E = 0100 1110, bit 1 set
      {"DB2 word", ReadItem{drovik::kTsWord, 2, 2, 0x84, 8 * 10}, 0xFF, "\x0C\x0D\x0E\x0F"},
  };
  std::vector<ReadItem> items;
  for (const TCase& c : cases) items.push_back(c.Item);
  std::vector<std::pair<int, std::string>> answers = ReadItems(items);
  ASSERT_EQ(answers.size(), std::size(cases));
  for (size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].first, cases[i].ReturnCode) << cases[i].Name;
    EXPECT_EQ(ToHex(answers[i].second), ToHex(cases[i].Data)) << cases[i].Name;
  }
}

TEST_F(PduAnswerTest, MaxItemsRefusesJobsOfMoreItems) {
  const drovik::ReadItem item{drovik::kTsByte, 2, 1, 0x84, 0};
  for (const char* line : {"max_items 3", "single_item_reads"}) {
    SCOPED_TRACE(line);
    config_ = DefaultConfig();
    std::string error;
    ASSERT_TRUE(ParseConfig(line, &config_, &error)) << error;
    const size_t most = config_.Faults.MaxItems;
    EXPECT_EQ(ToHex(Answer(drovik::BuildReadJob(4, std::vector(most + 1, item)))),
              "32 02 00 00 00 04 00 00 00 00 85 00");
    EXPECT_EQ(ReadItems(std::vector(most, item)).size(), most);
  }
}

TEST_F(PduAnswerTest, AlternateItemRcFailsEverySecondItemOfSeveral) {
  config_.Faults.AlternateItemRc = 0x05;
  auto flags = [](uint32_t byte) {
    return drovik::ReadItem{drovik::kTsByte, 1, 0, 0x83, byte * 8};
  };
  std::vector<std::pair<int, std::string>> expected = {
      {0xFF, "\x4D"}, {0x05, ""}, {0xFF, "\x4F"}, {0x05, ""}, {0xFF, "\x51"}};
  EXPECT_EQ(ReadItems({flags(0), flags(1), flags(2), flags(3), flags(4)}), expected);
  // A read of one item is served.
  EXPECT_EQ(ReadItems({flags(1)}), (std::vector<std::pair<int, std::string>>{{0xFF, "\x4E"}}));
}

TEST_F(PduAnswerTest, LargestItemFitsAndOneByteMoreIsAFrameError) {
  std::vector<std::pair<int, std::string>> answers =
      ReadItems({drovik::ReadItem{drovik::kTsByte, 222, 1, 0x84, 0}});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].second.size(), 222u);
  std::string too_large = Answer(
      drovik::BuildReadJob(9, std::vector{drovik::ReadItem{drovik::kTsByte, 223, 1, 0x84, 0}}));
  EXPECT_EQ(ToHex(too_large), "32 02 00 00 00 09 00 00 00 00 85 00");
}

TEST_F(PduAnswerTest, ItemCountMustFitThePduAndTheParameter) {
  std::vector<drovik::ReadItem> items(19, drovik::ReadItem{drovik::kTsByte, 1, 1, 0x84, 0});
  EXPECT_EQ(ReadItems(items).size(), 19u);
  items.push_back(items.back());
  EXPECT_EQ(ToHex(Answer(drovik::BuildReadJob(3, items))), "32 02 00 00 00 03 00 00 00 00 85 00");
  std::string count_says_two = kReadDb1Bytes0To3;
  count_says_two[11] = 2;
  EXPECT_EQ(ToHex(Answer(count_says_two)), "32 02 00 00 00 01 00 00 00 00 85 00");
}

TEST_F(PduAnswerTest, ClockFixedInvalidAndError) {
  EXPECT_EQ(ToHex(Answer(kReadClock)),
            "32 07 00 00 00 05 00 0C 00 0E 00 01 12 08 12 87 01 00 00 00 00 00 "
            "FF 09 00 0A 00 20 22 01 18 08 05 09 00 03");
  config_.Clock.Mode = TClockMode::Invalid;
  EXPECT_EQ(ToHex(Answer(kReadClock)).substr(66), "FF 09 00 0A 00 20 22 13 32 25 61 61 00 01");
  config_.Clock.Mode = TClockMode::Error;
  EXPECT_EQ(ToHex(Answer(kReadClock)),
            "32 07 00 00 00 05 00 0C 00 04 00 01 12 08 12 87 01 00 00 00 DC 01 0A 00 00 00");
}

TEST_F(PduAnswerTest, OtherUserDataFunctionsAreNotSupported) {
  std::string set_clock = kReadClock;
  set_clock[16] = 0x02;
  EXPECT_EQ(ToHex(Answer(set_clock)).substr(30, 35), "00 01 12 08 12 87 02 00 00 00 81 04");
}

TEST_F(PduAnswerTest, BrokenHeadersCloseTheConnection) {
  std::string not_s7 = kReadDb1Bytes0To3;
  not_s7[0] = 0x33;
  std::string ack_from_client = Hex("32 03 00 00 00 01 00 02 00 00 00 00 04 00");
  EXPECT_EQ(Answer(not_s7), "closed");
  EXPECT_EQ(Answer(ack_from_client), "closed");
}

// Whatever the client sends, the answer is a closed connection or an S7 PDU that fits the PDU.
TEST_F(PduAnswerTest, TruncatedAndCorruptedRequestsNeverCrash) {
  for (const std::string& request : {kSetup480, kReadDb1Bytes0To3, kReadClock}) {
    for (size_t n = 0; n < request.size(); ++n) {
      std::string answer = Answer(request.substr(0, n));
      EXPECT_LE(answer.size(), 240u);
    }
    for (size_t i = 0; i < request.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string corrupted = request;
        corrupted[i] = static_cast<char>(corrupted[i] ^ (1 << bit));
        std::string answer = Answer(corrupted);
        EXPECT_LE(answer.size(), 240u) << i << " " << bit;
      }
    }
  }
}

}  // namespace
}  // namespace s7sim
