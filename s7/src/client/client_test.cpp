// The client through the Cli_ interface against the simulated controller's server, run in this
// process on loopback: connection set-up, split reads, the clock, and what a dead or misbehaving
// controller costs.
#include "s7/src/client/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "drovik.h"
#include "s7/src/client/errors.h"
#include "s7/src/client/test_sim_server.h"
#include "s7/src/codec/clock.h"
#include "s7/src/codec/read_var.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7sim/config.h"
#include "s7sim/memory.h"
#include "s7sim/server.h"

namespace drovik {
namespace {

using std::chrono::steady_clock;

// A client handle released at the end of the test.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = Cli_Create(); }
  void TearDown() override {
    Cli_Destroy(&client_);
    EXPECT_EQ(client_, 0u);
  }
  bool Connected() {
    int32_t flag = -1;
    EXPECT_EQ(Cli_GetConnected(client_, &flag), 0);
    return flag != 0;
  }
  S7Object client_ = 0;
};

double SecondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

TEST_F(CliTest, ConnectsSplitsLargeReadsAndReadsTheClock) {
  SimServer peer("pdu 240\nclock 2024-02-29 23:59:58.250\n");
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  EXPECT_TRUE(Connected());
  int32_t requested = 0, negotiated = 0;
  ASSERT_EQ(Cli_GetPduLength(client_, &requested, &negotiated), 0);
  EXPECT_EQ(requested, 480);
  EXPECT_EQ(negotiated, 240);

  // 500 bytes at a PDU of 240: jobs of at most 222 bytes.
  std::vector<unsigned char> buffer(500);
  ASSERT_EQ(Cli_DBRead(client_, 7, 100, 500, buffer.data()), 0);
  for (size_t i = 0; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], s7sim::PatternByte(s7sim::TArea::DataBlock, 7, 100 + i)) << i;
  }
  std::vector<ReadItem> reads = peer.reads();
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].count, 222);
  EXPECT_EQ(reads[1].count, 222);
  EXPECT_EQ(reads[2].count, 56);
  EXPECT_EQ(reads[1].address, (100u + 222u) * 8);
  EXPECT_EQ(reads[0].db_number, 7);
  EXPECT_EQ(reads[0].area, kAreaDataBlock);

  unsigned char m[3];
  ASSERT_EQ(Cli_MBRead(client_, 5, 3, m), 0);
  EXPECT_EQ(m[0], s7sim::PatternByte(s7sim::TArea::Flags, 0, 5));
  EXPECT_EQ(peer.reads().back().area, kAreaFlags);
  EXPECT_EQ(peer.reads().back().db_number, 0);
  ASSERT_EQ(Cli_EBRead(client_, 0, 1, m), 0);
  EXPECT_EQ(peer.reads().back().area, kAreaInputs);
  ASSERT_EQ(Cli_ABRead(client_, 0, 1, m), 0);
  EXPECT_EQ(peer.reads().back().area, kAreaOutputs);

  DrovikCalendar clock;
  ASSERT_EQ(Cli_GetPlcDateTime(client_, &clock), 0);
  EXPECT_EQ(clock.Year, 124);
  EXPECT_EQ(clock.Mon, 1);
  EXPECT_EQ(clock.MDay, 29);
  EXPECT_EQ(clock.Hour, 23);
  EXPECT_EQ(clock.Min, 59);
  EXPECT_EQ(clock.Sec, 58);
  EXPECT_EQ(clock.WDay, 4);  // controller weekday 5 = Thursday
  EXPECT_EQ(clock.YDay, 59);

  EXPECT_EQ(Cli_Disconnect(client_), 0);
  EXPECT_FALSE(Connected());
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 1, m), kErrNotConnected);
}

// Counters and timers go out as items of their own kind that name the first one's number; at a
// PDU of 240 a job holds 111 of them (222 bytes).
TEST_F(CliTest, CounterAndTimerReadsNameNumbersAndSplitByThePdu) {
  SimServer peer;
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  std::vector<unsigned char> buffer(2 * 256);
  ASSERT_EQ(Cli_CTRead(client_, 0, 256, buffer.data()), 0);
  EXPECT_EQ(buffer[2 * 200 + 1], s7sim::PatternByte(s7sim::TArea::Counters, 0, 2 * 200 + 1));
  ASSERT_EQ(Cli_TMRead(client_, 7, 2, buffer.data()), 0);
  EXPECT_EQ(buffer[0], s7sim::PatternByte(s7sim::TArea::Timers, 0, 14));
  struct Sent {
    uint8_t transport_size, area;
    uint16_t count;
    uint32_t address;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> sent;
  for (const ReadItem& item : peer.reads()) {
    EXPECT_EQ(item.db_number, 0);
    sent.push_back(Sent{item.transport_size, item.area, item.count, item.address});
  }
  EXPECT_EQ(sent, (std::vector<Sent>{{kTsCounter, kAreaCounters, 111, 0},
                                     {kTsCounter, kAreaCounters, 111, 111},
                                     {kTsCounter, kAreaCounters, 34, 222},
                                     {kTsTimer, kAreaTimers, 2, 7}}));
}

TEST_F(CliTest, JoinsSegmentedAnswers) {
  // Every answer, the setup's and the clock's included, in DT segments of 7 PDU bytes.
  SimServer peer("pdu 480\nsegment_size 7\n");
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  int32_t requested = 0, negotiated = 0;
  Cli_GetPduLength(client_, &requested, &negotiated);
  EXPECT_EQ(negotiated, 480);
  std::vector<unsigned char> buffer(462);  // one job at a PDU of 480
  ASSERT_EQ(Cli_EBRead(client_, 3, 462, buffer.data()), 0);
  EXPECT_EQ(peer.reads().size(), 1u);
  EXPECT_EQ(buffer[461], s7sim::PatternByte(s7sim::TArea::Inputs, 0, 3 + 461));
  DrovikCalendar clock;
  EXPECT_EQ(Cli_GetPlcDateTime(client_, &clock), 0);
}

TEST_F(CliTest, UnusableAddressIsNotReplacedByThePreviousOne) {
  SimServer peer;
  ASSERT_EQ(Cli_SetConnectionParams(client_, peer.address().c_str(), 0x0100, 0x0102), 0);
  ASSERT_EQ(Cli_Connect(client_), 0);
  EXPECT_EQ(Cli_SetConnectionParams(client_, "", 0x0100, 0x0102), kErrInvalidAddress);
  EXPECT_EQ(Cli_Connect(client_), kErrInvalidAddress);
  EXPECT_FALSE(Connected());
}

TEST_F(CliTest, DeadControllerCostsOneReplyTimeout) {
  // Accepts TCP and answers nothing within the test's time, not even the connection request.
  SimServer peer("delay_ms 60000\n");
  auto start = steady_clock::now();
  EXPECT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), kErrTcpReplyTimeout);
  double elapsed = SecondsSince(start);
  EXPECT_GE(elapsed, 2.5);  // it did wait for the reply
  EXPECT_LT(elapsed, 8.0);  // and gave up, not hanging
  EXPECT_FALSE(Connected());
}

TEST_F(CliTest, ReplyTimeoutCountsFromTheRequestNotFromTheLastByte) {
  // Half a reply after 2.5 s, then silence: the read gives up 3 s after its request, not 3 s
  // after the last byte that came (5.5 s).
  SimServer peer("stall_in_reply 2 2500\n");
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  unsigned char buffer[2];
  auto start = steady_clock::now();
  EXPECT_EQ(Cli_MBRead(client_, 0, 2, buffer), kErrTcpReplyTimeout);
  EXPECT_LT(SecondsSince(start), 4.5);
  EXPECT_FALSE(Connected());
}

TEST_F(CliTest, SilenceAfterSetupFailsOnceThenNotConnectedAtOnce) {
  SimServer peer("slot 1\nstop_after 1\n");
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 1), 0);
  unsigned char buffer[4];
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrTcpReplyTimeout);
  EXPECT_FALSE(Connected());
  auto start = steady_clock::now();
  DrovikCalendar clock;
  // Each later call names the timeout that closed the connection.
  const int after_timeout = NotConnectedAfter(kErrTcpReplyTimeout);
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), after_timeout);
  EXPECT_EQ(Cli_MBRead(client_, 0, 4, buffer), after_timeout);
  EXPECT_EQ(Cli_GetPlcDateTime(client_, &clock), after_timeout);
  DrovikReadItem item{DROVIK_AREA_MK, 0, 0, 4, buffer, 0};
  EXPECT_EQ(Cli_ReadItems(client_, &item, 1), after_timeout);
  EXPECT_EQ(item.Result, after_timeout);
  EXPECT_LT(SecondsSince(start), 1.0);  // no further timeout
  // Disconnecting on purpose forgets the cause.
  EXPECT_EQ(Cli_Disconnect(client_), 0);
  EXPECT_EQ(Cli_MBRead(client_, 0, 4, buffer), kErrNotConnected);
}

TEST_F(CliTest, ProtocolErrorClosesTheConnection) {
  SimServer peer("wrong_pdu_ref 2\n");
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  unsigned char buffer[4];
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrProtocol);
  EXPECT_FALSE(Connected());
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), NotConnectedAfter(kErrProtocol));
}

TEST_F(CliTest, ControllerErrorKeepsTheConnection) {
  SimServer peer("slot 1\naccess_denied\n");
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 1), 0);
  unsigned char buffer[4];
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrCpuAccessDenied);
  EXPECT_TRUE(Connected());
  EXPECT_EQ(Cli_MBRead(client_, 0, 4, buffer), kErrCpuAccessDenied);
}

TEST_F(CliTest, RefusedConnections) {
  {
    // Closes as soon as the connection request arrives: no refusal, told apart from one.
    SimServer peer("refuse_connections 1\n");
    EXPECT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 3), kErrIsoClosed);
  }
  {
    // Answers with a disconnect request: the called TSAP 02.00 names slot 0, not the slot 2 served.
    SimServer peer;
    ASSERT_EQ(Cli_SetConnectionParams(client_, peer.address().c_str(), 0x0100, 0x0200), 0);
    EXPECT_EQ(Cli_Connect(client_), kErrIsoRefused);
  }
  // A port nobody listens on: bind one, learn its number, close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(fd);
  std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  EXPECT_EQ(Cli_ConnectTo(client_, address.c_str(), 0, 2), kErrTcpRefused);
  EXPECT_FALSE(Connected());
}

TEST_F(CliTest, MisuseIsRejectedWithoutNetwork) {
  unsigned char buffer[4];
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrNotConnected);
  EXPECT_EQ(Cli_ConnectTo(client_, "127.0.0.1", 8, 0), kErrInvalidRackSlot);
  EXPECT_EQ(Cli_ConnectTo(client_, "127.0.0.1", 0, 32), kErrInvalidRackSlot);
  EXPECT_EQ(Cli_ConnectTo(client_, "127.0.0.1", -1, 0), kErrInvalidRackSlot);
  for (const char* address :
       {"", ":102", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:1x"}) {
    EXPECT_EQ(Cli_ConnectTo(client_, address, 0, 2), kErrInvalidAddress) << address;
  }
  EXPECT_EQ(Cli_ConnectTo(client_, nullptr, 0, 2), kErrInvalidAddress);
  EXPECT_EQ(Cli_Connect(client_), kErrInvalidAddress);  // nothing recorded yet
  EXPECT_EQ(Cli_SetConnectionType(client_, 0x100), kErrInvalidConnectionType);
  EXPECT_EQ(Cli_ConnectTo(client_, "127.0.0.1", 0, 2), kErrInvalidConnectionType);
  EXPECT_EQ(Cli_SetConnectionType(client_, DROVIK_CONN_OP), 0);
  EXPECT_EQ(Cli_DBRead(client_, 0, 0, 4, buffer), kErrInvalidArgument);
  EXPECT_EQ(Cli_DBRead(client_, 1, -1, 4, buffer), kErrInvalidArgument);
  EXPECT_EQ(Cli_MBRead(client_, 0, -4, buffer), kErrInvalidArgument);
  EXPECT_EQ(Cli_MBRead(client_, 0, 4, nullptr), kErrInvalidArgument);
  EXPECT_EQ(Cli_EBRead(client_, 0x1FFFFF, 2, buffer), kErrInvalidArgument);
  EXPECT_EQ(Cli_GetPlcDateTime(client_, nullptr), kErrInvalidArgument);
  int32_t value = 0;
  EXPECT_EQ(Cli_GetPduLength(client_, &value, nullptr), kErrInvalidArgument);
}

// A zero handle is what Cli_Create returns when memory is exhausted: every call on it fails with
// the no-client code, whatever its other arguments, and so do the items and jobs handed in.
// Cli_Destroy ignores it.
TEST(NoClientTest, ZeroHandleFailsEveryCallWithACodeOfItsOwn) {
  int32_t a = 0, b = 0;
  char buffer[4];
  DrovikCalendar clock;
  DrovikReadItem item{DROVIK_AREA_MK, 0, 0, 4, buffer, -1};
  DrovikReadItem job_item = item;
  DrovikReadJob job{&job_item, 1, -1};
  const int codes[] = {
      Cli_SetConnectionType(0, DROVIK_CONN_PG),
      Cli_ConnectTo(0, "127.0.0.1", 0, 2),
      Cli_ConnectTo(0, nullptr, 0, 2),
      Cli_SetConnectionParams(0, "127.0.0.1", 0x0100, 0x0102),
      Cli_Connect(0),
      Cli_Disconnect(0),
      Cli_SetDeadline(0, 100),
      Cli_GetConnected(0, &a),
      Cli_GetConnected(0, nullptr),
      Cli_GetPduLength(0, &a, &b),
      Cli_DBRead(0, 1, 0, 4, buffer),
      Cli_MBRead(0, 0, 4, buffer),
      Cli_EBRead(0, 0, 4, buffer),
      Cli_ABRead(0, 0, 4, buffer),
      Cli_CTRead(0, 0, 2, buffer),
      Cli_TMRead(0, 0, 2, buffer),
      Cli_ReadItems(0, &item, 1),
      Cli_GetParallelJobs(0, &a, &b),
      Cli_ReadJobs(0, &job, 1),
      Cli_ReadJobs(0, nullptr, 1),
      Cli_GetPlcDateTime(0, &clock),
  };
  for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(codes[i], kErrNoClient) << "call " << i;
  EXPECT_EQ(item.Result, kErrNoClient);
  EXPECT_EQ(job.Result, kErrNoClient);
  EXPECT_EQ(job_item.Result, kErrNoClient);
  std::string text;
  ASSERT_TRUE(ErrorText(kErrNoClient, &text));
  EXPECT_EQ(
      text.rfind("LIB : No client - the library could not create its client (out of memory)", 0),
      0u)
      << text;
  S7Object zero = 0;
  Cli_Destroy(&zero);
  Cli_Destroy(nullptr);
}

TEST(ClockToCalendar, FieldsAndComputedDays) {
  struct Case {
    PlcClock clock;
    int wday, yday;
  } cases[] = {
      {{2024, 2, 29, 12, 0, 0, 0, 5}, 4, 59},   // leap day, weekday from the controller
      {{2023, 12, 31, 0, 0, 0, 0, 1}, 0, 364},  // last day of a common year
      {{2024, 12, 31, 0, 0, 0, 0, 3}, 2, 365},  // last day of a leap year
      {{2000, 3, 1, 0, 0, 0, 0, 0}, 3, 60},     // no weekday sent: computed (Wednesday)
      {{1995, 1, 1, 0, 0, 0, 0, 9}, 0, 0},      // weekday out of range: computed (Sunday)
  };
  for (const Case& c : cases) {
    DrovikCalendar cal;
    ClockToCalendar(c.clock, &cal);
    EXPECT_EQ(cal.Year, c.clock.year - 1900);
    EXPECT_EQ(cal.Mon, c.clock.month - 1);
    EXPECT_EQ(cal.MDay, c.clock.day);
    EXPECT_EQ(cal.WDay, c.wday) << c.clock.year << "-" << c.clock.month << "-" << c.clock.day;
    EXPECT_EQ(cal.YDay, c.yday) << c.clock.year << "-" << c.clock.month << "-" << c.clock.day;
    EXPECT_EQ(cal.IsDst, 0);
  }
}

}  // namespace
}  // namespace drovik
