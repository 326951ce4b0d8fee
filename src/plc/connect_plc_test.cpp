#include "plc/connect_plc.h"

#include <gtest/gtest.h>

#include "output/trace.h"
#include "plc/s7client.h"
#include "support/fake_cli.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

using testing::FakeCli;
using TCalls = std::vector<std::string>;

class ConnectPlcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetFakeCli();
    FakeCli().ErrorTexts[3] = "TCP : Connection refused";
    ctx.Os = &os;
    ctx.Dialect = dlStatistic;
    ctx.SensorDir = "/s";
    ctx.PlcAddress = "10.0.0.5";
    ctx.Rack = 0;
    ctx.Slot = 2;
    ASSERT_TRUE(OpenTraceFile(ctx));
    client = std::make_unique<TS7Client>();
    ctx.Client = client.get();
    FakeCli().Calls.clear();
  }
  std::vector<std::string> TraceLines() {
    return testing::TraceMessages(os.Files[TraceFilePath("/s")]);
  }
  testing::TFakePlatform os;
  TRunContext ctx;
  std::unique_ptr<TS7Client> client;
};

TEST_F(ConnectPlcTest, FirstAttemptConnects) {
  ctx.ConnType = 2;
  EXPECT_TRUE(ConnectPlc(ctx));
  EXPECT_EQ(FakeCli().Calls, (TCalls{"SetConnectionType 2", "ConnectTo 10.0.0.5 0 2",
                                     "GetConnected", "GetPduLength", "GetPduLength"}));
  EXPECT_EQ(TraceLines(),
            (TCalls{"SPS Connection-Type: OP", "SPS Connected: 10.0.0.5 Rack=0, Slot=2",
                    "PDU Requested = 480", "PDU Negotiated = 240"}));
  EXPECT_TRUE(os.Pauses.empty());
  EXPECT_EQ(os.Stdout, "");
}

TEST_F(ConnectPlcTest, RetryAfterPauseWhenNotConnected) {
  struct TCase {
    std::deque<int> results;
    std::deque<int32_t> flags;
    bool connected;
  } cases[] = {
      {{3, 0}, {}, true},   // refused, then accepted
      {{0, 0}, {0}, true},  // success without a connection still retries
      {{3, 3}, {}, false},  // both fail: one report, for the second result
  };
  for (const TCase& c : cases) {
    SetUp();
    FakeCli().ConnectResults = c.results;
    FakeCli().ConnectedFlags = c.flags;
    EXPECT_EQ(ConnectPlc(ctx), c.connected);
    EXPECT_EQ(os.Pauses, std::vector<int>{2000});
    EXPECT_EQ(os.Dispatches, 1);
    EXPECT_EQ(std::count(FakeCli().Calls.begin(), FakeCli().Calls.end(), "GetConnected"), 1);
    TCalls trace = TraceLines();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "SPS Connection-Type: PG");
    EXPECT_EQ(trace[1], "SPS Connection failed - Retry");
    if (c.connected) {
      EXPECT_EQ(trace[2], "SPS Connected: 10.0.0.5 Rack=0, Slot=2");
      EXPECT_EQ(os.Stdout, "");
    } else {
      EXPECT_EQ(trace, (TCalls{"SPS Connection-Type: PG", "SPS Connection failed - Retry",
                               "SPS Unit Connection --> SPS TCP : Connection refused"}));
      EXPECT_EQ(os.Stdout, "# Error: Unit Connection: SPS TCP : Connection refused\r\n");
      EXPECT_TRUE(ctx.ErrorSeen);
    }
    os = testing::TFakePlatform();
  }
}

TEST_F(ConnectPlcTest, LogoConnectsByTsapsWithoutRetry) {
  ctx.PlcType = "LOGO!";
  ctx.LocalTsapText = "01.00";
  ctx.RemoteTsapText = "02.00";
  EXPECT_TRUE(ConnectPlc(ctx));
  EXPECT_EQ(FakeCli().Calls, (TCalls{"SetConnectionParams 10.0.0.5 256 512", "Connect",
                                     "GetPduLength", "GetPduLength"}));
  EXPECT_EQ(TraceLines()[0], "SPS Connected: 10.0.0.5, LTsap=01.00, RTsap=02.00");

  SetUp();
  ctx.PlcType = "LOGO!";
  ctx.LocalTsapText.clear();
  ctx.RemoteTsapText = "0200";
  FakeCli().ConnectResults = {3};
  EXPECT_FALSE(ConnectPlc(ctx));
  EXPECT_EQ(FakeCli().Calls,
            (TCalls{"SetConnectionParams 10.0.0.5 0 0", "Connect", "ErrorText 3"}));
  EXPECT_TRUE(os.Pauses.empty());
}

TEST_F(ConnectPlcTest, OnlyTheExactTypeLogoUsesTsaps) {
  for (const char* type : {"LOGO", "logo!", "LOGO! "}) {
    SetUp();
    ctx.PlcType = type;
    ConnectPlc(ctx);
    EXPECT_EQ(FakeCli().Calls[0], "SetConnectionType 1") << type;
  }
}

TEST(TsapTest, TextToValue) {
  struct TCase {
    const char* text;
    uint16_t tsap;
  } cases[] = {{"01.00", 256}, {"02.00", 512}, {"10.0A", 4106},   {"10.0a", 4106},
               {"0100", 0},    {"", 0},        {"4D.57", 0x4D57}, {"01:01", 257}};
  for (const TCase& c : cases) EXPECT_EQ(TsapFromText(c.text), c.tsap) << c.text;
}

TEST(ConnectionTypeNameTest, Names) {
  EXPECT_EQ(ConnectionTypeName(1), "PG");
  EXPECT_EQ(ConnectionTypeName(2), "OP");
  EXPECT_EQ(ConnectionTypeName(3), "S7 Basic");
  EXPECT_EQ(ConnectionTypeName(0), "Type 0");
}

}  // namespace
}  // namespace kelvarn
