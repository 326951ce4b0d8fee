#include "s7sim/connect_answer.h"

#include <gtest/gtest.h>

#include "s7sim/test_bytes.h"

namespace s7sim {
namespace {

using testing::Hex;
using testing::ToHex;

// The TPDU of the example CR for rack 0, slot 2, PG (without its TPKT header).
const std::string kCrRack0Slot2 = Hex("11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 01 02");

TEST(ConnectAnswerTest, ConfirmEchoesTheTsapsAndAnswersTheClientsReference) {
  TConnectAnswer answer = AnswerConnectRequest(DefaultConfig(), kCrRack0Slot2);
  ASSERT_EQ(answer.Verdict, TConnectVerdict::Confirm);
  EXPECT_EQ(ToHex(answer.Tpdu), "11 D0 00 01 00 44 00 C0 01 0A C1 02 01 00 C2 02 01 02");
  EXPECT_EQ(answer.TpduSize, 1024u);
}

TEST(ConnectAnswerTest, TpduSizeIsCappedAt1024AndSmallerWishesAreGranted) {
  std::string wish_2048 = kCrRack0Slot2;
  wish_2048[9] = 0x0B;
  EXPECT_EQ(AnswerConnectRequest(DefaultConfig(), wish_2048).TpduSize, 1024u);
  std::string wish_128 = kCrRack0Slot2;
  wish_128[9] = 0x07;
  TConnectAnswer answer = AnswerConnectRequest(DefaultConfig(), wish_128);
  EXPECT_EQ(answer.TpduSize, 128u);
  EXPECT_EQ(answer.Tpdu[9], 0x07);
}

// tpdu_size up to 1024 holds the client's wish to it; above 1024 it is confirmed as it stands,
// and tpdu_code names any code, sizes or not.
TEST(ConnectAnswerTest, TpduFaultsSetTheConfirmedSize) {
  struct Case {
    const char* line;
    uint8_t code;
    size_t size;
  } cases[] = {
      {"tpdu_size 256", 0x08, 256},   {"tpdu_size 1024", 0x0A, 1024},
      {"tpdu_size 2048", 0x0B, 2048}, {"tpdu_size 4096", 0x0C, 4096},
      {"tpdu_size 8192", 0x0D, 8192}, {"tpdu_code 0x0D", 0x0D, 8192},
      {"tpdu_code 0x0E", 0x0E, 1024}, {"tpdu_code 0x06", 0x06, 1024},
  };
  for (const Case& c : cases) {
    TSimConfig config = DefaultConfig();
    std::string error;
    ASSERT_TRUE(ParseConfig(c.line, &config, &error)) << error;
    TConnectAnswer answer = AnswerConnectRequest(config, kCrRack0Slot2);
    ASSERT_EQ(answer.Verdict, TConnectVerdict::Confirm) << c.line;
    EXPECT_EQ(answer.Tpdu.substr(7, 3), std::string("\xC0\x01") + static_cast<char>(c.code))
        << c.line;
    EXPECT_EQ(answer.TpduSize, c.size) << c.line;
  }
}

TEST(ConnectAnswerTest, WrongCalledTsapIsRefusedWithDisconnectOrClose) {
  std::string slot_3 = kCrRack0Slot2;
  slot_3.back() = 0x03;
  TSimConfig config = DefaultConfig();
  TConnectAnswer answer = AnswerConnectRequest(config, slot_3);
  EXPECT_EQ(answer.Verdict, TConnectVerdict::Disconnect);
  EXPECT_EQ(ToHex(answer.Tpdu), "06 80 00 01 00 44 88");
  config.TsapReject = TTsapReject::Close;
  EXPECT_EQ(AnswerConnectRequest(config, slot_3).Verdict, TConnectVerdict::Close);
}

TEST(ConnectAnswerTest, RequestWithoutCalledTsapIsRefused) {
  std::string no_called = Hex("0D E0 00 00 00 01 00 C0 01 0A C1 02 01 00");
  EXPECT_EQ(AnswerConnectRequest(DefaultConfig(), no_called).Verdict, TConnectVerdict::Disconnect);
}

TEST(ConnectAnswerTest, AnythingButAWellFormedRequestIsClosed) {
  const std::string not_requests[] = {
      "",
      Hex("02 F0 80"),                                               // data before the connection
      Hex("11 D0 00 01 00 44 00 C0 01 0A C1 02 01 00 C2 02 01 02"),  // a confirm
      Hex("11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 03 01 02"),  // TSAP of 3 bytes
  };
  for (const std::string& tpdu : not_requests) {
    EXPECT_EQ(AnswerConnectRequest(DefaultConfig(), tpdu).Verdict, TConnectVerdict::Close)
        << ToHex(tpdu);
  }
  for (size_t n = 0; n < kCrRack0Slot2.size(); ++n) {
    EXPECT_NE(AnswerConnectRequest(DefaultConfig(), kCrRack0Slot2.substr(0, n)).Verdict,
              TConnectVerdict::Confirm)
        << n;
  }
}

}  // namespace
}  // namespace s7sim
