// The client through the Cli_ interface against a scripted peer on loopback: connection set-up,
// split reads, the clock, and what a dead or misbehaving controller costs.
#include "s7/src/client/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drovik.h"
#include "s7/src/client/errors.h"
#include "s7/src/client/transport.h"
#include "s7/src/codec/clock.h"
#include "s7/src/codec/iso_transport.h"
#include "s7/src/codec/read_var.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7/src/codec/setup.h"

namespace drovik {
namespace {

using std::chrono::steady_clock;

// What the peer does after accepting a connection.
enum class Script {
  kSilent,            // accepts TCP and never answers
  kCloseAtOnce,       // closes as soon as the CR arrives (a controller refusing the TSAP)
  kDisconnect,        // answers the CR with a DR
  kServe,             // answers CR, setup (granting pdu), reads and the clock
  kServeSegmented,    // like kServe, every answer split into two DT segments
  kSilentAfterSetup,  // answers CR and setup, then goes silent
  kWrongReference,    // like kServe, but read answers carry the wrong PDU reference
  kAccessDenied,      // like kServe, but every read gets the PUT/GET-off answer
  kStallMidReply,     // like kServe, but sends half of a read answer after 2.5 s, then nothing
};

// A one-connection S7 peer on 127.0.0.1 with an OS-chosen port. Read answers hold byte
// (address + i) & 0xFF, so a test can check that every split job reads the right bytes.
class Peer {
 public:
  explicit Peer(Script script, uint16_t pdu = 240) : script_(script), pdu_(pdu) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(listen_fd_, 4) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Peer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<ReadItem> reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }

 private:
  bool WaitReadable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  bool ReadExactly(int fd, size_t n, std::string* out) {
    out->clear();
    while (out->size() < n) {
      if (!WaitReadable(fd)) return false;
      char buffer[512];
      ssize_t r = ::recv(fd, buffer, std::min(sizeof buffer, n - out->size()), 0);
      if (r <= 0) return false;
      out->append(buffer, static_cast<size_t>(r));
    }
    return true;
  }

  // One frame's TPDU.
  bool ReadTpdu(int fd, std::string* tpdu) {
    std::string header;
    size_t length = 0;
    if (!ReadExactly(fd, 4, &header) ||
        ParseTpktHeader(header, kTpktMaxLength, &length) != Fault::kNone) {
      return false;
    }
    return ReadExactly(fd, length - 4, tpdu);
  }

  void Send(int fd, const std::string& frame) {
    (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  }

  void Run() {
    if (!WaitReadable(listen_fd_)) return;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    Serve(fd);
    // Keep the connection open (silent) until the test ends, unless the script closed it.
    if (script_ != Script::kCloseAtOnce) {
      std::string ignored;
      while (ReadTpdu(fd, &ignored)) {
      }
    }
    ::close(fd);
  }

  void Serve(int fd) {
    std::string tpdu;
    if (script_ == Script::kSilent || !ReadTpdu(fd, &tpdu)) return;
    CotpConnection cr;
    if (ParseCotpConnection(tpdu, &cr) != Fault::kNone) return;
    if (script_ == Script::kCloseAtOnce) return;
    if (script_ == Script::kDisconnect) {
      Send(fd, WrapTpkt(BuildCotpDisconnect({cr.src_ref, 0x4242, kCotpReasonRefused})));
      return;
    }
    CotpConnection cc = cr;
    cc.code = kCotpCc;
    cc.dst_ref = cr.src_ref;
    cc.src_ref = 0x4242;
    Send(fd, WrapTpkt(BuildCotpConnection(cc)));

    while (ReadTpdu(fd, &tpdu)) {
      std::string_view pdu;
      bool eot;
      S7Pdu job;
      if (ParseDataTpdu(tpdu, &pdu, &eot) != Fault::kNone ||
          ParseS7Pdu(pdu, &job) != Fault::kNone) {
        return;
      }
      std::string answer = Answer(job);
      if (answer.empty()) return;
      if (script_ == Script::kServeSegmented) {
        Send(fd, BuildDataFrame(answer.substr(0, 7), false) + BuildDataFrame(answer.substr(7)));
      } else if (script_ == Script::kStallMidReply && job.header.rosctr == kRosctrJob &&
                 !job.param.empty() && job.param[0] == static_cast<char>(kFuncReadVar)) {
        std::string frame = BuildDataFrame(answer);
        if (Sleep(std::chrono::milliseconds(2500))) Send(fd, frame.substr(0, frame.size() / 2));
      } else {
        Send(fd, BuildDataFrame(answer));
      }
      if (script_ == Script::kSilentAfterSetup) return;
    }
  }

  // Waits, or less when the test ends first; true when the whole time passed.
  bool Sleep(std::chrono::milliseconds time) {
    for (auto end = steady_clock::now() + time; steady_clock::now() < end;) {
      if (stop_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::string Answer(const S7Pdu& job) {
    uint16_t ref = job.header.pdu_ref;
    if (job.header.rosctr == kRosctrUserData) {
      std::string param, data;
      UserDataParam p;
      p.method = kUserDataResponse;
      p.type = kUserDataTypeResponse;
      p.has_response_part = true;
      PutUserDataParam(&param, p);
      std::string bcd;
      PutClockBcd(&bcd, PlcClock{2024, 2, 29, 23, 59, 58, 250, 5});
      PutItemData(&data, ItemData{kItemSuccess, kDataTsOctet, bcd}, true);
      return BuildS7Pdu(kRosctrUserData, ref, param, data);
    }
    uint8_t function = job.param.empty() ? 0 : static_cast<uint8_t>(job.param[0]);
    if (function == kFuncSetupCommunication) {
      SetupParams p;
      p.pdu_length = pdu_;
      std::string param;
      PutSetupParam(&param, p);
      return BuildS7Pdu(kRosctrAckData, ref, param, {});
    }
    if (function != kFuncReadVar) return {};
    if (script_ == Script::kAccessDenied) return BuildS7Pdu(kRosctrAck, ref, {}, {}, 0x81, 0x04);
    std::string_view items = job.param.substr(2);
    ReadItem item;
    if (GetReadItem(&items, &item) != Fault::kNone) return {};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reads_.push_back(item);
    }
    std::string bytes;
    for (uint32_t i = 0; i < item.count; ++i) {
      bytes.push_back(static_cast<char>(item.address / 8 + i));
    }
    std::string data;
    PutItemData(&data, ItemData{kItemSuccess, kDataTsByte, bytes}, true);
    if (script_ == Script::kWrongReference) ++ref;
    return BuildS7Pdu(kRosctrAckData, ref, std::string{static_cast<char>(kFuncReadVar), 1}, data);
  }

  Script script_;
  uint16_t pdu_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<ReadItem> reads_;
};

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
  Peer peer(Script::kServe, 240);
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
    ASSERT_EQ(buffer[i], static_cast<unsigned char>(100 + i)) << i;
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
  EXPECT_EQ(m[0], 5);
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

TEST_F(CliTest, JoinsSegmentedAnswers) {
  Peer peer(Script::kServeSegmented, 480);
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  int32_t requested = 0, negotiated = 0;
  Cli_GetPduLength(client_, &requested, &negotiated);
  EXPECT_EQ(negotiated, 480);
  std::vector<unsigned char> buffer(462);  // one job at a PDU of 480
  ASSERT_EQ(Cli_EBRead(client_, 3, 462, buffer.data()), 0);
  EXPECT_EQ(peer.reads().size(), 1u);
  EXPECT_EQ(buffer[461], static_cast<unsigned char>(3 + 461));
  DrovikCalendar clock;
  EXPECT_EQ(Cli_GetPlcDateTime(client_, &clock), 0);
}

TEST_F(CliTest, UnusableAddressIsNotReplacedByThePreviousOne) {
  Peer peer(Script::kServe);
  ASSERT_EQ(Cli_SetConnectionParams(client_, peer.address().c_str(), 0x0100, 0x0102), 0);
  ASSERT_EQ(Cli_Connect(client_), 0);
  EXPECT_EQ(Cli_SetConnectionParams(client_, "", 0x0100, 0x0102), kErrInvalidAddress);
  EXPECT_EQ(Cli_Connect(client_), kErrInvalidAddress);
  EXPECT_FALSE(Connected());
}

TEST_F(CliTest, DeadControllerCostsOneReplyTimeout) {
  Peer peer(Script::kSilent);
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
  Peer peer(Script::kStallMidReply);
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  unsigned char buffer[2];
  auto start = steady_clock::now();
  EXPECT_EQ(Cli_MBRead(client_, 0, 2, buffer), kErrTcpReplyTimeout);
  EXPECT_LT(SecondsSince(start), 4.5);
  EXPECT_FALSE(Connected());
}

TEST_F(CliTest, SilenceAfterSetupFailsOnceThenNotConnectedAtOnce) {
  Peer peer(Script::kSilentAfterSetup);
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 1), 0);
  unsigned char buffer[4];
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrTcpReplyTimeout);
  EXPECT_FALSE(Connected());
  auto start = steady_clock::now();
  DrovikCalendar clock;
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrNotConnected);
  EXPECT_EQ(Cli_MBRead(client_, 0, 4, buffer), kErrNotConnected);
  EXPECT_EQ(Cli_GetPlcDateTime(client_, &clock), kErrNotConnected);
  EXPECT_LT(SecondsSince(start), 1.0);  // no further timeout
}

TEST_F(CliTest, ProtocolErrorClosesTheConnection) {
  Peer peer(Script::kWrongReference);
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  unsigned char buffer[4];
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrProtocol);
  EXPECT_FALSE(Connected());
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrNotConnected);
}

TEST_F(CliTest, ControllerErrorKeepsTheConnection) {
  Peer peer(Script::kAccessDenied);
  ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 1), 0);
  unsigned char buffer[4];
  EXPECT_EQ(Cli_DBRead(client_, 1, 0, 4, buffer), kErrCpuAccessDenied);
  EXPECT_TRUE(Connected());
  EXPECT_EQ(Cli_MBRead(client_, 0, 4, buffer), kErrCpuAccessDenied);
}

TEST_F(CliTest, RefusedConnections) {
  {
    Peer peer(Script::kCloseAtOnce);
    EXPECT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 3), kErrIsoRefused);
  }
  {
    Peer peer(Script::kDisconnect);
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
  // A zero handle is refused by every call; Cli_Destroy ignores it.
  EXPECT_EQ(Cli_Connect(0), kErrInvalidArgument);
  EXPECT_EQ(Cli_GetConnected(0, &value), kErrInvalidArgument);
  EXPECT_EQ(Cli_DBRead(0, 1, 0, 4, buffer), kErrInvalidArgument);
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
