#include "plc/connect_plc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "plc/s7client.h"
#include "support/fake_cli.h"
#include "support/test_run.h"

namespace kelvarn {
namespace {

using testing::FakeCli;
using TCalls = std::vector<std::string>;

class ConnectPlcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetFakeCli();
    run = std::make_unique<testing::TTestRun>();
    run->ctx.PlcAddress = "10.0.0.5";
    run->ctx.Rack = 0;
    run->ctx.Slot = 2;
    client = std::make_unique<TS7Client>();
    run->ctx.Client = client.get();
    FakeCli().Calls.clear();
  }
  // Connects and records the steps it reported, each with the library calls made before it.
  int Connect() {
    return ConnectPlc(run->ctx, [&](TConnectStep step, int last_result) {
      steps.push_back(step);
      last_results.push_back(last_result);
      calls_before_step.push_back(FakeCli().Calls.size());
    });
  }
  // The library calls that connect, in order.
  static TCalls ConnectCalls() {
    TCalls calls;
    for (const std::string& call : FakeCli().Calls) {
      if (call.starts_with("Connect") || call.starts_with("Set")) calls.push_back(call);
    }
    return calls;
  }
  std::unique_ptr<testing::TTestRun> run;
  std::unique_ptr<TS7Client> client;
  std::vector<TConnectStep> steps;
  std::vector<int> last_results;
  std::vector<size_t> calls_before_step;
};

TEST_F(ConnectPlcTest, FirstAttemptConnectsWithTheProfilesType) {
  run->ctx.ConnType = 2;
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(ConnectCalls(), (TCalls{"SetConnectionType 2", "ConnectTo 10.0.0.5 0 2"}));
  // The type step is reported once the type is set, before the attempt.
  EXPECT_EQ(steps, std::vector<TConnectStep>{TConnectStep::TypeSet});
  EXPECT_EQ(FakeCli().Calls[calls_before_step[0] - 1], "SetConnectionType 2");
  EXPECT_TRUE(run->os.Pauses.empty());
  EXPECT_EQ(run->os.Stdout, "");
}

TEST_F(ConnectPlcTest, RetryAfterPauseWhenNotConnected) {
  struct TCase {
    std::deque<int> results;
    std::deque<int32_t> flags;
    int result;
  } cases[] = {
      {{3, 0}, {}, 0},   // refused, then accepted
      {{0, 0}, {0}, 0},  // success without a connection still retries
      {{3, 7}, {}, 7},   // both fail: the second result counts
  };
  for (const TCase& c : cases) {
    SetUp();
    steps.clear();
    last_results.clear();
    FakeCli().ConnectResults = c.results;
    FakeCli().ConnectedFlags = c.flags;
    EXPECT_EQ(Connect(), c.result);
    EXPECT_EQ(run->os.Pauses, std::vector<int>{2000});
    EXPECT_EQ(run->os.Dispatches, 1);
    EXPECT_EQ(std::count(FakeCli().Calls.begin(), FakeCli().Calls.end(), "GetConnected"), 1);
    EXPECT_EQ(ConnectCalls(),
              (TCalls{"SetConnectionType 1", "ConnectTo 10.0.0.5 0 2", "ConnectTo 10.0.0.5 0 2"}));
    EXPECT_EQ(steps, (std::vector<TConnectStep>{TConnectStep::TypeSet, TConnectStep::Retrying}));
    // The retry hears what the first attempt answered.
    EXPECT_EQ(last_results, (std::vector<int>{0, c.results.front()}));
  }
}

TEST_F(ConnectPlcTest, LogoConnectsByTsapsWithoutRetry) {
  run->ctx.PlcType = "LOGO!";
  run->ctx.LocalTsapText = "01.00";
  run->ctx.RemoteTsapText = "02.00";
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(ConnectCalls(), (TCalls{"SetConnectionParams 10.0.0.5 256 512", "Connect"}));

  SetUp();
  run->ctx.PlcType = "LOGO!";
  run->ctx.LocalTsapText.clear();
  run->ctx.RemoteTsapText = "0200";
  FakeCli().ConnectResults = {3};
  EXPECT_EQ(Connect(), 3);
  EXPECT_EQ(ConnectCalls(), (TCalls{"SetConnectionParams 10.0.0.5 0 0", "Connect"}));
  EXPECT_TRUE(run->os.Pauses.empty());
  EXPECT_TRUE(steps.empty());
}

TEST_F(ConnectPlcTest, OnlyTheExactTypeLogoUsesTsaps) {
  for (const char* type : {"LOGO", "logo!", "LOGO! "}) {
    SetUp();
    run->ctx.PlcType = type;
    Connect();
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
