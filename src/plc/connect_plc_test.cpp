#include "plc/connect_plc.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    os = std::make_unique<testing::TFakePlatform>();
    connection = TConnection{};
    connection.Address = "10.0.0.5";
    connection.Rack = 0;
    connection.Slot = 2;
    client = std::make_unique<TS7Client>();
    FakeCli().Calls.clear();
  }
  // Connects and records the steps it reported, each with the library calls made before it.
  int Connect() {
    return ConnectPlc(*client, *os, connection, [&](TConnectStep step, int last_result) {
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
  std::unique_ptr<testing::TFakePlatform> os;
  TConnection connection;
  std::unique_ptr<TS7Client> client;
  std::vector<TConnectStep> steps;
  std::vector<int> last_results;
  std::vector<size_t> calls_before_step;
};

TEST_F(ConnectPlcTest, FirstAttemptConnectsWithTheProfilesType) {
  connection.ConnType = 2;
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(ConnectCalls(), (TCalls{"SetConnectionType 2", "ConnectTo 10.0.0.5 0 2"}));
  // The type step is reported once the type is set, before the attempt.
  EXPECT_EQ(steps, std::vector<TConnectStep>{TConnectStep::TypeSet});
  EXPECT_EQ(FakeCli().Calls[calls_before_step[0] - 1], "SetConnectionType 2");
  EXPECT_TRUE(os->Pauses.empty());
  EXPECT_EQ(os->Stdout, "");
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
    EXPECT_EQ(os->Pauses, std::vector<int>{2000});
    EXPECT_EQ(os->Dispatches, 1);
    EXPECT_EQ(ConnectCalls(),
              (TCalls{"SetConnectionType 1", "ConnectTo 10.0.0.5 0 2", "ConnectTo 10.0.0.5 0 2"}));
    EXPECT_EQ(steps, (std::vector<TConnectStep>{TConnectStep::TypeSet, TConnectStep::Retrying}));
    // The retry hears what the first attempt answered.
    EXPECT_EQ(last_results, (std::vector<int>{0, c.results.front()}));
  }
}

TEST_F(ConnectPlcTest, LogoConnectsByTsapsWithoutRetry) {
  connection.ByTsap = true;
  connection.LocalTsapText = "01.00";
  connection.RemoteTsapText = "02.00";
  EXPECT_EQ(Connect(), 0);
  EXPECT_EQ(ConnectCalls(), (TCalls{"SetConnectionParams 10.0.0.5 256 512", "Connect"}));

  SetUp();
  connection.ByTsap = true;
  connection.LocalTsapText.clear();
  connection.RemoteTsapText = "0200";
  FakeCli().ConnectResults = {3};
  EXPECT_EQ(Connect(), 3);
  EXPECT_EQ(ConnectCalls(), (TCalls{"SetConnectionParams 10.0.0.5 0 0", "Connect"}));
  EXPECT_TRUE(os->Pauses.empty());
  EXPECT_TRUE(steps.empty());
}

// Within the run's budget every wait of the attempts ends with it (the library's deadline over
// both attempts and the pause, lifted afterwards), the pause takes at most what is left, and no
// retry starts once nothing is left.
TEST_F(ConnectPlcTest, TheBudgetBoundsTheAttemptsAndThePause) {
  struct TCase {
    const char* What;
    int LeftMs;  // of the budget when the connect begins
    std::deque<int> Results;
    TCalls Calls;
    std::vector<int> Pauses;
    std::vector<TConnectStep> Steps;
    int Result;
  } const cases[] = {
      {"connected at once",
       40000,
       {0},
       {"SetDeadline 40000", "SetConnectionType 1", "ConnectTo 10.0.0.5 0 2", "SetDeadline -1"},
       {},
       {TConnectStep::TypeSet},
       0},
      {"time for the whole pause",
       2001,
       {3, 0},
       {"SetDeadline 2001", "SetConnectionType 1", "ConnectTo 10.0.0.5 0 2",
        "ConnectTo 10.0.0.5 0 2", "SetDeadline -1"},
       {2000},
       {TConnectStep::TypeSet, TConnectStep::Retrying},
       0},
      {"the pause uses up the rest",
       1500,
       {3, 0},
       {"SetDeadline 1500", "SetConnectionType 1", "ConnectTo 10.0.0.5 0 2", "SetDeadline -1"},
       {1500},
       {TConnectStep::TypeSet},
       3},
      {"nothing left",
       0,
       {0x104},
       {"SetDeadline 0", "SetConnectionType 1", "ConnectTo 10.0.0.5 0 2", "SetDeadline -1"},
       {},
       {TConnectStep::TypeSet},
       0x104},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    SetUp();
    steps.clear();
    FakeCli().ConnectResults = c.Results;
    const TRunBudget budget(*os, os->SteadyNow() - std::chrono::milliseconds(40000 - c.LeftMs),
                            std::chrono::milliseconds(40000));
    const int result = ConnectPlc(*client, *os, connection, budget,
                                  [&](TConnectStep step, int) { steps.push_back(step); });
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(ConnectCalls(), c.Calls);
    EXPECT_EQ(os->Pauses, c.Pauses);
    EXPECT_EQ(steps, c.Steps);
  }
  // A LOGO! connects once, within the budget too.
  SetUp();
  connection.ByTsap = true;
  const TRunBudget budget(*os, os->SteadyNow(), std::chrono::milliseconds(250));
  EXPECT_EQ(ConnectPlc(*client, *os, connection, budget, [](TConnectStep, int) {}), 0);
  EXPECT_EQ(ConnectCalls(), (TCalls{"SetDeadline 250", "SetConnectionParams 10.0.0.5 0 0",
                                    "Connect", "SetDeadline -1"}));
}

TEST(ProfileConnectionTest, TheProfilesHeaderNamesTheConnection) {
  TProfile profile;
  profile.IpText = "10.0.0.5:1102";
  profile.RackText = "0";
  profile.SlotText = "2";
  profile.ConnType = 3;
  TConnection connection;
  ASSERT_TRUE(ProfileConnection(profile, &connection));
  EXPECT_EQ(connection.Address, "10.0.0.5:1102");
  EXPECT_EQ(connection.Rack, 0);
  EXPECT_EQ(connection.Slot, 2);
  EXPECT_EQ(connection.ConnType, 3);
  EXPECT_FALSE(connection.ByTsap);
  // Only the exact type LOGO! connects by TSAPs.
  for (const char* type : {"LOGO", "logo!", "LOGO! "}) {
    profile.PlcType = type;
    ASSERT_TRUE(ProfileConnection(profile, &connection));
    EXPECT_FALSE(connection.ByTsap) << type;
  }
  profile.PlcType = "LOGO!";
  profile.LocalTsapText = "01.00";
  ASSERT_TRUE(ProfileConnection(profile, &connection));
  EXPECT_TRUE(connection.ByTsap);
  EXPECT_EQ(connection.LocalTsapText, "01.00");
  // Error 1007: an address, rack or slot missing, or no whole number.
  for (auto spoil :
       {+[](TProfile& p) { p.IpText.clear(); }, +[](TProfile& p) { p.RackText = ""; },
        +[](TProfile& p) { p.SlotText = "2 "; }, +[](TProfile& p) { p.RackText = "x"; }}) {
    TProfile bad = profile;
    spoil(bad);
    EXPECT_FALSE(ProfileConnection(bad, &connection));
  }
}

TEST(TsapTest, TextToValue) {
  struct TCase {
    const char* text;
    uint16_t tsap;
    bool written_as_profiles_do;
  } cases[] = {{"01.00", 256, true},    {"02.00", 512, true},  {"10.0A", 4106, true},
               {"10.0a", 4106, true},   {"0100", 0, false},    {"", 0, false},
               {"4D.57", 0x4D57, true}, {"01:01", 257, false}, {"0x0100", 16, false}};
  for (const TCase& c : cases) {
    EXPECT_EQ(TsapFromText(c.text), c.tsap) << c.text;
    EXPECT_EQ(IsTsapText(c.text), c.written_as_profiles_do) << c.text;
  }
  EXPECT_EQ(TsapShown("10.0a"), "10.0A");
  EXPECT_EQ(TsapShown("0100"), "00.00");
}

TEST(ConnectionTypeNameTest, Names) {
  EXPECT_EQ(ConnectionTypeName(1), "PG");
  EXPECT_EQ(ConnectionTypeName(2), "OP");
  EXPECT_EQ(ConnectionTypeName(3), "S7 Basic");
  EXPECT_EQ(ConnectionTypeName(0), "Type 0");
}

}  // namespace
}  // namespace kelvarn
