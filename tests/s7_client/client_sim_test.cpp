// The client library through its Cli_ interface against the simulated controller on loopback:
// the four areas, split reads, the clock, both connection paths, every simulator fault, and
// several clients at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include "drovik.h"
#include "s7/src/client/errors.h"
#include "s7_client/client.h"
#include "s7sim/memory.h"
#include "support/sim_process.h"

namespace kelvarn::testing {
namespace {

using s7sim::PatternByte;
using s7sim::TArea;

// One sim with the default config for every test of this file that needs nothing else.
class DefaultSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim_ = new TSimProcess(); }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(sim_->Started()) << sim_->Error(); }
  int Connect(TClient& client) {
    return Cli_ConnectTo(client.Handle(), sim_->Address().c_str(), 0, 2);
  }

  static TSimProcess* sim_;
};

TSimProcess* DefaultSimTest::sim_ = nullptr;

int ReadArea(S7Object client, TArea area, int db, int start, int size, void* buffer) {
  switch (area) {
    case TArea::Inputs:
      return Cli_EBRead(client, start, size, buffer);
    case TArea::Outputs:
      return Cli_ABRead(client, start, size, buffer);
    case TArea::Flags:
      return Cli_MBRead(client, start, size, buffer);
    case TArea::DataBlock:
      return Cli_DBRead(client, db, start, size, buffer);
    case TArea::Counters:
      return Cli_CTRead(client, start, size, buffer);
    case TArea::Timers:
      return Cli_TMRead(client, start, size, buffer);
  }
  return -1;
}

// Sizes around the 222-byte item limit of a 240-byte PDU, so that reads of one, two and five
// jobs are compared byte for byte with the pattern.
TEST_F(DefaultSimTest, AllAreasAndSizesMatchThePattern) {
  TClient client;
  ASSERT_EQ(Connect(client), 0);
  int32_t requested = 0, negotiated = 0;
  Cli_GetPduLength(client.Handle(), &requested, &negotiated);
  EXPECT_EQ(negotiated, 240);
  struct TAreaCase {
    TArea Area;
    int Db;
  } areas[] = {{TArea::Inputs, 0},
               {TArea::Outputs, 0},
               {TArea::Flags, 0},
               {TArea::DataBlock, 1},
               {TArea::DataBlock, 10}};
  for (const TAreaCase& a : areas) {
    for (int size : {1, 2, 221, 222, 223, 444, 445, 1000}) {
      for (int start : {0, 17}) {
        std::vector<uint8_t> buffer(size, 0xEE);
        ASSERT_EQ(ReadArea(client.Handle(), a.Area, a.Db, start, size, buffer.data()), 0)
            << static_cast<int>(a.Area) << " db " << a.Db << " size " << size;
        for (int i = 0; i < size; ++i) {
          ASSERT_EQ(buffer[i], PatternByte(a.Area, a.Db, start + i))
              << static_cast<int>(a.Area) << " db " << a.Db << " start " << start << " size "
              << size << " byte " << i;
        }
      }
    }
  }
}

// 256 counters and timers, 2 bytes each: a read of 112 or more (224 bytes) takes two jobs of one
// item, and one of all 256 three.
TEST_F(DefaultSimTest, CountersAndTimersMatchThePattern) {
  TClient client;
  ASSERT_EQ(Connect(client), 0);
  for (TArea area : {TArea::Counters, TArea::Timers}) {
    for (auto [start, amount] : {std::pair{0, 1}, std::pair{5, 3}, std::pair{100, 111},
                                 std::pair{100, 112}, std::pair{0, 256}, std::pair{255, 1}}) {
      std::vector<uint8_t> buffer(2 * amount + 1, 0xEE);
      ASSERT_EQ(ReadArea(client.Handle(), area, 0, start, amount, buffer.data()), 0)
          << static_cast<int>(area) << " from " << start << ", " << amount;
      for (int i = 0; i < 2 * amount; ++i) {
        ASSERT_EQ(buffer[i], PatternByte(area, 0, 2 * start + i))
            << static_cast<int>(area) << " from " << start << ", byte " << i;
      }
      EXPECT_EQ(buffer[2 * amount], 0xEE) << "written past the last one";
    }
  }
  // Past the last one: the item's code, and the connection stands; numbers end at 65535.
  uint8_t buffer[4];
  EXPECT_EQ(Cli_CTRead(client.Handle(), 255, 2, buffer), drovik::kErrItemOutOfRange);
  EXPECT_EQ(Cli_TMRead(client.Handle(), 256, 1, buffer), drovik::kErrItemOutOfRange);
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(Cli_TMRead(client.Handle(), 65535, 2, buffer), drovik::kErrInvalidArgument);
  EXPECT_EQ(Cli_CTRead(client.Handle(), -1, 1, buffer), drovik::kErrInvalidArgument);
  EXPECT_EQ(Cli_CTRead(client.Handle(), 0, 1, nullptr), drovik::kErrInvalidArgument);
}

TEST_F(DefaultSimTest, ReadsBeyondTheAreaOrOfAMissingBlockFailWithTheItemCode) {
  TClient client;
  ASSERT_EQ(Connect(client), 0);
  uint8_t buffer[1000];
  EXPECT_EQ(Cli_MBRead(client.Handle(), 1023, 2, buffer), drovik::kErrItemOutOfRange);
  // The split read fails in its last job.
  EXPECT_EQ(Cli_DBRead(client.Handle(), 1, 100, 1000, buffer), drovik::kErrItemOutOfRange);
  EXPECT_EQ(Cli_DBRead(client.Handle(), 11, 0, 4, buffer), drovik::kErrItemObjectMissing);
  // A controller error in a good answer leaves the connection standing.
  EXPECT_TRUE(client.Connected());
  EXPECT_EQ(Cli_EBRead(client.Handle(), 1022, 2, buffer), 0);
  EXPECT_NE(ErrorText(drovik::kErrItemOutOfRange), ErrorText(drovik::kErrItemObjectMissing));
}

TEST_F(DefaultSimTest, FixedClockFillsTheCalendar) {
  TClient client;
  ASSERT_EQ(Connect(client), 0);
  DrovikCalendar clock{};
  ASSERT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
  EXPECT_EQ(clock.Year, 122);
  EXPECT_EQ(clock.Mon, 0);
  EXPECT_EQ(clock.MDay, 18);
  EXPECT_EQ(clock.Hour, 8);
  EXPECT_EQ(clock.Min, 5);
  EXPECT_EQ(clock.Sec, 9);
  EXPECT_EQ(clock.WDay, 2);  // a Tuesday
  EXPECT_EQ(clock.YDay, 17);
  EXPECT_EQ(clock.IsDst, 0);
}

TEST_F(DefaultSimTest, ConnectionTypesOneToThreeAreAccepted) {
  for (uint16_t type : {DROVIK_CONN_PG, DROVIK_CONN_OP, DROVIK_CONN_BASIC}) {
    TClient client;
    Cli_SetConnectionType(client.Handle(), type);
    EXPECT_EQ(Connect(client), 0) << type;
    EXPECT_TRUE(client.Connected());
  }
}

TEST_F(DefaultSimTest, WrongRackOrSlotIsRefused) {
  for (auto [rack, slot] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{0, 3}}) {
    TClient client;
    int rc = Cli_ConnectTo(client.Handle(), sim_->Address().c_str(), rack, slot);
    EXPECT_EQ(rc, drovik::kErrIsoRefused) << rack << "/" << slot;
    EXPECT_FALSE(client.Connected());
    uint8_t byte;
    EXPECT_EQ(Cli_MBRead(client.Handle(), 0, 1, &byte),
              drovik::NotConnectedAfter(drovik::kErrIsoRefused));
  }
}

TEST_F(DefaultSimTest, ClientsOneAfterAnotherAndAtOnce) {
  for (int i = 0; i < 20; ++i) {
    TClient client;
    ASSERT_EQ(Connect(client), 0) << i;
    ASSERT_EQ(Cli_Disconnect(client.Handle()), 0);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t, &failures] {
      TClient client;
      if (Connect(client) != 0) {
        ++failures;
        return;
      }
      int db = 1 + t;
      std::vector<uint8_t> buffer(1000);
      for (int round = 0; round < 10; ++round) {
        if (Cli_DBRead(client.Handle(), db, 3, 1000, buffer.data()) != 0) ++failures;
        for (int i = 0; i < 1000; ++i) {
          if (buffer[i] != PatternByte(TArea::DataBlock, db, 3 + i)) {
            ++failures;
            break;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(SimConfigTest, TsapConnectionAcceptsOnlyTheConfiguredTsaps) {
  TSimProcess sim("local_tsap 01.00\nremote_tsap 02.00\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient good;
  Cli_SetConnectionParams(good.Handle(), sim.Address().c_str(), 0x0100, 0x0200);
  ASSERT_EQ(Cli_Connect(good.Handle()), 0);
  uint8_t buffer[4];
  ASSERT_EQ(Cli_MBRead(good.Handle(), 0, 4, buffer), 0);
  EXPECT_EQ(buffer[3], PatternByte(TArea::Flags, 0, 3));

  TClient wrong_remote;
  Cli_SetConnectionParams(wrong_remote.Handle(), sim.Address().c_str(), 0x0100, 0x0300);
  EXPECT_EQ(Cli_Connect(wrong_remote.Handle()), drovik::kErrIsoRefused);
  TClient rack_slot;
  EXPECT_EQ(Cli_ConnectTo(rack_slot.Handle(), sim.Address().c_str(), 0, 2), drovik::kErrIsoRefused);
}

TEST(SimConfigTest, ConfiguredBytesAndSizesAreServed) {
  TSimProcess sim("rack 1\nslot 3\nM 32\nset M 10 01 2C\ndb 300 8\nset DB 300 6 AB CD\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 1, 3), 0);
  uint8_t flags[32];
  ASSERT_EQ(Cli_MBRead(client.Handle(), 0, 32, flags), 0);
  EXPECT_EQ(flags[10], 0x01);
  EXPECT_EQ(flags[11], 0x2C);
  EXPECT_EQ(flags[12], PatternByte(TArea::Flags, 0, 12));
  EXPECT_EQ(Cli_MBRead(client.Handle(), 0, 33, flags), drovik::kErrItemOutOfRange);
  uint8_t block[2];
  ASSERT_EQ(Cli_DBRead(client.Handle(), 300, 6, 2, block), 0);
  EXPECT_EQ(block[0], 0xAB);
  EXPECT_EQ(block[1], 0xCD);
}

TEST(SimConfigTest, ConfiguredCountersAndTimersAreServed) {
  TSimProcess sim("counters 8\ntimers 4\nset Z 5 00 42\nset T 3 21 20\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
  uint8_t counters[6];
  ASSERT_EQ(Cli_CTRead(client.Handle(), 5, 3, counters), 0);
  EXPECT_EQ(std::vector<uint8_t>(counters, counters + 6),
            (std::vector<uint8_t>{0x00, 0x42, 0x00, 0x06, 0x00, 0x07}));
  uint8_t timer[2];
  ASSERT_EQ(Cli_TMRead(client.Handle(), 3, 1, timer), 0);
  EXPECT_EQ(timer[0], 0x21);
  EXPECT_EQ(timer[1], 0x20);
  EXPECT_EQ(Cli_CTRead(client.Handle(), 7, 2, counters), drovik::kErrItemOutOfRange);
  EXPECT_EQ(Cli_TMRead(client.Handle(), 4, 1, timer), drovik::kErrItemOutOfRange);
}

TEST(SimConfigTest, InvalidClockIsPassedOnForTheCallerToJudge) {
  TSimProcess sim("clock invalid\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
  DrovikCalendar clock{};
  ASSERT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
  // Month 13, day 32, 25:61:61: no field forms a date or time.
  EXPECT_EQ(clock.Mon, 12);
  EXPECT_EQ(clock.MDay, 32);
  EXPECT_EQ(clock.Hour, 25);
  EXPECT_EQ(clock.Min, 61);
  EXPECT_EQ(clock.Sec, 61);
}

TEST(SimConfigTest, ClockErrorFailsTheClockReadOnly) {
  TSimProcess sim("clock error\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
  DrovikCalendar clock{};
  int rc = Cli_GetPlcDateTime(client.Handle(), &clock);
  EXPECT_EQ(rc, drovik::HeaderErrorCode(0xDC, 0x01));
  EXPECT_NE(ErrorText(rc).find("date/time"), std::string::npos) << ErrorText(rc);
  uint8_t byte;
  EXPECT_EQ(Cli_MBRead(client.Handle(), 0, 1, &byte), 0);
}

// A confirm of a TPDU size from 2048 to 8192 bytes is held to the 1024 asked for and the
// connection works; a code that names no size is refused with a code and text of its own.
TEST(SimConfigTest, ConfirmedTpduSizeAboveTheWishIsHeldAndOneOfNoSizeRefused) {
  struct Case {
    const char* config;
    int code;
  } cases[] = {
      {"tpdu_size 2048\n", 0},
      {"tpdu_size 4096\n", 0},
      {"tpdu_size 8192\n", 0},
      {"tpdu_code 0x0E\n", drovik::kErrIsoTpduSize},
      {"tpdu_code 0x06\n", drovik::kErrIsoTpduSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    TSimProcess sim(c.config);
    ASSERT_TRUE(sim.Started()) << sim.Error();
    TClient client;
    EXPECT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), c.code);
    std::vector<uint8_t> buffer(300);
    if (c.code == 0) {
      ASSERT_EQ(Cli_DBRead(client.Handle(), 1, 0, 300, buffer.data()), 0);
      EXPECT_EQ(buffer[299], PatternByte(TArea::DataBlock, 1, 299));
      continue;
    }
    EXPECT_NE(ErrorText(c.code).find("names no valid TPDU size"), std::string::npos);
    EXPECT_EQ(Cli_DBRead(client.Handle(), 1, 0, 300, buffer.data()),
              drovik::NotConnectedAfter(c.code));
  }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A deadline cuts every wait to it: a controller that answers each request 2 s late (within the
// 3 s reply timeout) costs the connect 0.5 s, and a connect that finds the deadline passed fails
// at once with its own timeout code.
TEST(DeadlineTest, ConnectEndsAtTheDeadline) {
  TSimProcess sim("delay_ms 2000\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Cli_SetDeadline(client.Handle(), 500), 0);
  EXPECT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2),
            drovik::kErrTcpReplyTimeout);
  EXPECT_GE(SecondsSince(start), 0.45);
  EXPECT_LT(SecondsSince(start), 1.5);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2),
            drovik::kErrTcpConnectTimeout);
  EXPECT_LT(SecondsSince(start), 0.3);
  EXPECT_FALSE(client.Connected());
}

// The replies too: a read the controller never answers ends at the deadline; once it has passed,
// the clock read fails at once; without a deadline the client waits as before.
TEST(DeadlineTest, RepliesEndAtTheDeadlineUntilItIsRemoved) {
  TSimProcess sim("stop_after 2\n");  // the setup and one read are answered
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Cli_SetDeadline(client.Handle(), 400), 0);
  uint8_t buffer[4];
  EXPECT_EQ(Cli_MBRead(client.Handle(), 0, 4, buffer), 0);
  EXPECT_EQ(Cli_MBRead(client.Handle(), 0, 4, buffer), drovik::kErrTcpReplyTimeout);
  EXPECT_GE(SecondsSince(start), 0.35);
  EXPECT_LT(SecondsSince(start), 1.5);
  EXPECT_FALSE(client.Connected());

  ASSERT_EQ(Cli_SetDeadline(client.Handle(), -1), 0);
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
  ASSERT_EQ(Cli_SetDeadline(client.Handle(), 0), 0);
  start = std::chrono::steady_clock::now();
  DrovikCalendar clock;
  EXPECT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), drovik::kErrTcpReplyTimeout);
  EXPECT_LT(SecondsSince(start), 0.3);
  EXPECT_FALSE(client.Connected());
}

TEST(SimProcessTest, StopsCleanlyOnSigterm) {
  TSimProcess sim;
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
  int status = sim.Stop();  // with a connection still open
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SimProcessTest, BadConfigIsReportedAsAFailedStart) {
  TSimProcess sim("rack 9\n");
  EXPECT_FALSE(sim.Started());
  EXPECT_FALSE(sim.Error().empty());
}

// One fault each: the step it breaks fails with the library's code for it, and that code has a
// text of its own.
struct TFaultCase {
  const char* Name;
  const char* Config;
  bool FailsInConnect;  // else the connection stands and the first read of M 18..21 fails
  int Code;
};

void PrintTo(const TFaultCase& fault, std::ostream* out) { *out << fault.Name; }

class SimFaultTest : public ::testing::TestWithParam<TFaultCase> {};

TEST_P(SimFaultTest, FaultGivesItsErrorCode) {
  const TFaultCase& fault = GetParam();
  TSimProcess sim(fault.Config);
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  int rc = Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2);
  if (!fault.FailsInConnect) {
    ASSERT_EQ(rc, 0);
    uint8_t buffer[4];
    rc = Cli_MBRead(client.Handle(), 18, 4, buffer);
  }
  EXPECT_EQ(rc, fault.Code) << std::hex << rc;
  EXPECT_FALSE(ErrorText(rc).empty()) << rc;
}

const TFaultCase kFaults[] = {
    {"ClosedAtConnect", "refuse_connections 1\n", true, drovik::kErrIsoClosed},
    {"TsapRejectClose", "slot 3\ntsap_reject close\n", true, drovik::kErrIsoClosed},
    {"TsapRejectDisconnect", "slot 3\ntsap_reject dr\n", true, drovik::kErrIsoRefused},
    {"AccessDenied", "access_denied\n", false, drovik::kErrCpuAccessDenied},
    {"ItemReturnCode", "item_rc M 20 0x03\n", false, drovik::kErrItemAccessDenied},
    {"ItemHardwareFault", "item_rc M 21 0x01\n", false, drovik::ItemErrorCode(0x01)},
    {"DelayBeyondTheTimeout", "delay_ms 4000\n", true, drovik::kErrTcpReplyTimeout},
    {"SilentAfterSetup", "stop_after 1\n", false, drovik::kErrTcpReplyTimeout},
    {"SilentSetup", "stop_after 0\n", true, drovik::kErrTcpReplyTimeout},
    {"CloseAfterSetup", "close_after 1\n", false, drovik::kErrTcpClosed},
    {"ResetInSetup", "reset_in_reply 1\n", true, drovik::kErrTcpReset},
    {"ResetInRead", "reset_in_reply 2\n", false, drovik::kErrTcpReset},
    {"WrongPduRef", "wrong_pdu_ref 2\n", false, drovik::kErrProtocol},
    {"MalformedReply", "malformed_reply 2\n", false, drovik::kErrProtocol},
    {"MalformedSetup", "malformed_reply 1\n", true, drovik::kErrProtocol},
};

INSTANTIATE_TEST_SUITE_P(Faults, SimFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SimFaultTextTest, DistinctFaultCodesHaveDistinctTexts) {
  std::set<int> codes;
  std::set<std::string> texts;
  for (const TFaultCase& fault : kFaults) {
    if (codes.insert(fault.Code).second) texts.insert(ErrorText(fault.Code));
  }
  EXPECT_EQ(texts.size(), codes.size());
}

TEST(SimFaultFollowUpTest, RefusedFirstConnectionThenAccepted) {
  TSimProcess sim("refuse_connections 2\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  EXPECT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), drovik::kErrIsoClosed);
  EXPECT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), drovik::kErrIsoClosed);
  EXPECT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
}

TEST(SimFaultFollowUpTest, ClosedConnectionFailsLaterCallsAtOnce) {
  TSimProcess sim("close_after 2\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
  uint8_t buffer[4];
  EXPECT_EQ(Cli_MBRead(client.Handle(), 0, 4, buffer), 0);
  EXPECT_EQ(Cli_MBRead(client.Handle(), 0, 4, buffer), drovik::kErrTcpClosed);
  EXPECT_FALSE(client.Connected());
  EXPECT_EQ(Cli_MBRead(client.Handle(), 0, 4, buffer),
            drovik::NotConnectedAfter(drovik::kErrTcpClosed));
}

TEST(SimFaultFollowUpTest, ShortDelayAndDribbledRepliesStillRead) {
  TSimProcess sim("delay_ms 20\ndribble\n");
  ASSERT_TRUE(sim.Started()) << sim.Error();
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), sim.Address().c_str(), 0, 2), 0);
  std::vector<uint8_t> buffer(300);
  ASSERT_EQ(Cli_ABRead(client.Handle(), 5, 300, buffer.data()), 0);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(buffer[i], PatternByte(TArea::Outputs, 0, 5 + i)) << i;
  DrovikCalendar clock{};
  ASSERT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
  EXPECT_EQ(clock.MDay, 18);
}

}  // namespace
}  // namespace kelvarn::testing
