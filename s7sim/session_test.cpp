#include "s7sim/session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <vector>

#include "s7/src/codec/iso_transport.h"
#include "s7/src/codec/read_var.h"
#include "s7sim/socket_io.h"
#include "s7sim/test_bytes.h"

namespace s7sim {
namespace {

using testing::Hex;
using testing::ToHex;

const std::string kCr = Hex("03 00 00 16 11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 01 02");
const std::string kSetup =
    drovik::BuildDataFrame(Hex("32 01 00 00 00 01 00 08 00 00 F0 00 00 01 00 01 01 E0"));
// A setup that asks for 8 parallel jobs in both AmQ fields.
const std::string kSetupWish8 =
    drovik::BuildDataFrame(Hex("32 01 00 00 00 01 00 08 00 00 F0 00 00 08 00 08 01 E0"));

// The frame of a read of four bytes of DB1 (from byte `offset`) with PDU reference ref; its reply
// frame has 29 bytes, the data from byte 25.
std::string ReadDb1Frame(uint16_t ref, uint32_t offset = 0) {
  return drovik::BuildDataFrame(drovik::BuildReadJob(
      ref, std::vector{drovik::ReadItem{drovik::kTsByte, 4, 1, 0x84, offset * 8}}));
}

// A 16-bit field of the S7 PDU in a frame of one DT TPDU, e.g. the PDU reference at offset 4.
uint16_t S7Field(const std::string& frame, size_t offset) {
  if (frame.size() < 7 + offset + 2) return 0xFFFF;
  return static_cast<uint16_t>((static_cast<uint8_t>(frame[7 + offset]) << 8) |
                               static_cast<uint8_t>(frame[7 + offset + 1]));
}

// A session served on one end of a socket pair; the test plays the client on the other end.
class SessionTest : public ::testing::Test {
 protected:
  void Start() {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // Ends the connection as the server does once the session returns.
    end_ = std::async(std::launch::async, [this] {
      TSessionEnd end = ServeConnection(fds_[1], config_, refuse_, stop_, &log_);
      end == TSessionEnd::Reset ? ResetAndClose(fds_[1]) : static_cast<void>(close(fds_[1]));
      return end;
    });
  }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    if (end_.valid()) end_.wait();
  }
  void Send(const std::string& bytes) { ASSERT_TRUE(WriteAll(fds_[0], bytes)); }
  // Reads one frame; empty when the session ended the stream.
  std::string ReadFrame() {
    std::string frame;
    if (!ReadExactly(fds_[0], 4, &frame)) return "";
    size_t length = (static_cast<uint8_t>(frame[2]) << 8) | static_cast<uint8_t>(frame[3]);
    if (length < 4 || !ReadExactly(fds_[0], length - 4, &frame)) return "";
    return frame;
  }
  void Connect(const std::string& setup = kSetup) {
    Send(kCr);
    EXPECT_EQ(ReadFrame().substr(5, 1), "\xD0");
    Send(setup);
    EXPECT_EQ(ReadFrame().size(), 27u);
  }

  TSimConfig config_ = DefaultConfig();
  bool refuse_ = false;
  TStopSignal stop_;
  TRequestLog log_;
  int fds_[2] = {-1, -1};
  std::future<TSessionEnd> end_;
};

TEST_F(SessionTest, JoinsSegmentedRequests) {
  Start();
  Connect();
  std::string read = Hex("32 01 00 00 00 01 00 0E 00 00 04 01 12 0A 10 02 00 04 00 01 84 00 00 00");
  Send(drovik::BuildDataFrame(read.substr(0, 5), false) + drovik::BuildDataFrame(read.substr(5)));
  EXPECT_EQ(ToHex(ReadFrame().substr(21)), "FF 04 00 20 01 02 03 04");
}

TEST_F(SessionTest, SegmentsRepliesLongerThanTheGrantedTpdu) {
  Start();
  Send(Hex("03 00 00 16 11 E0 00 00 00 01 00 C0 01 07 C1 02 01 00 C2 02 01 02"));  // 128 bytes
  ASSERT_FALSE(ReadFrame().empty());
  Send(kSetup);
  ASSERT_FALSE(ReadFrame().empty());
  Send(drovik::BuildDataFrame(
      drovik::BuildReadJob(2, std::vector{drovik::ReadItem{drovik::kTsByte, 200, 0, 0x83, 0}})));
  std::string joined;
  bool complete = false;
  int segments = 0;
  while (!complete) {
    std::string frame = ReadFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_LE(frame.size(), 4u + 128u);
    ASSERT_EQ(drovik::AppendDataSegment(std::string_view(frame).substr(4), 960, &joined, &complete),
              drovik::Fault::kNone);
    ++segments;
  }
  EXPECT_EQ(segments, 2);
  EXPECT_EQ(joined.size(), 12u + 2u + 4u + 200u);
}

TEST_F(SessionTest, SegmentSizeSplitsEveryReplyAndRequestsAreLogged) {
  config_.Faults.SegmentSize = 7;
  Start();
  Send(kCr);
  ASSERT_FALSE(ReadFrame().empty());
  Send(kSetup);
  // The 20-byte setup answer as 7 + 7 + 6 bytes, EOT on the last segment only.
  std::string joined;
  bool complete = false;
  std::vector<size_t> sizes;
  while (!complete) {
    std::string frame = ReadFrame();
    ASSERT_FALSE(frame.empty());
    bool eot = (static_cast<uint8_t>(frame[6]) & drovik::kCotpEot) != 0;
    ASSERT_EQ(drovik::AppendDataSegment(std::string_view(frame).substr(4), 960, &joined, &complete),
              drovik::Fault::kNone);
    EXPECT_EQ(eot, complete);
    sizes.push_back(frame.size() - 7);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{7, 7, 6}));
  EXPECT_EQ(ToHex(joined.substr(12)), "F0 00 00 01 00 01 00 F0");
  EXPECT_EQ(log_.Requests(), std::vector<std::string>{kSetup.substr(7)});
}

TEST_F(SessionTest, StallSendsHalfTheReplyAfterItsWaitThenNothing) {
  config_.Faults.StallInReply = 2;
  config_.Faults.StallMs = 300;
  Start();
  Connect();
  auto readable_within = [this](int ms) {
    pollfd p{fds_[0], POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  };
  Send(drovik::BuildDataFrame(
      drovik::BuildReadJob(2, std::vector{drovik::ReadItem{drovik::kTsByte, 4, 1, 0x84, 0}})));
  EXPECT_FALSE(readable_within(150));
  std::string half;
  ASSERT_TRUE(ReadExactly(fds_[0], 29 / 2, &half));  // of the 29-byte reply frame
  EXPECT_EQ(ToHex(half.substr(0, 4)), "03 00 00 1D");
  // Neither the rest nor the end of the stream follows.
  EXPECT_FALSE(readable_within(300));
  EXPECT_EQ(log_.Requests().size(), 2u);
}

TEST_F(SessionTest, OutOfOrderAnswersTheJobsInFlightLastFirstAndFaultsCountByArrival) {
  config_.ParallelJobs = 3;
  config_.Faults.OutOfOrder = true;
  config_.Faults.MalformedReply = 3;  // the second read, PDU reference 12
  Start();
  Connect(kSetupWish8);
  // Three jobs fill the grant; two are answered once the gathering time has passed.
  for (std::vector<uint16_t> refs : {std::vector<uint16_t>{11, 12, 13}, {21, 22}}) {
    std::string requests;
    for (uint16_t ref : refs) requests += ReadDb1Frame(ref);
    Send(requests);
    std::vector<uint16_t> answered;
    for (size_t i = 0; i < refs.size(); ++i) {
      std::string frame = ReadFrame();
      ASSERT_EQ(frame.size(), 29u) << ToHex(frame);
      answered.push_back(S7Field(frame, 4));
      EXPECT_EQ(S7Field(frame, 8), answered.back() == 12 ? 9 : 8) << "data length";
    }
    std::reverse(refs.begin(), refs.end());
    EXPECT_EQ(answered, refs);
  }
}

// The first answer sent carries the reference of the job that came first, whatever job it
// answers: the first of DB1 bytes 8..11 (job 13) comes under reference 11.
TEST_F(SessionTest, SwapRefsAnswersTheLastJobFirstUnderTheFirstJobsReference) {
  config_.ParallelJobs = 3;
  config_.Faults.SwapRefs = true;
  Start();
  Connect(kSetupWish8);
  Send(ReadDb1Frame(11, 0) + ReadDb1Frame(12, 4) + ReadDb1Frame(13, 8));
  std::vector<std::pair<uint16_t, std::string>> answers;
  for (int i = 0; i < 3; ++i) {
    std::string frame = ReadFrame();
    ASSERT_EQ(frame.size(), 29u) << ToHex(frame);
    answers.emplace_back(S7Field(frame, 4), ToHex(frame.substr(25)));
  }
  EXPECT_EQ(answers, (std::vector<std::pair<uint16_t, std::string>>{
                         {11, "09 0A 0B 0C"}, {12, "05 06 07 08"}, {11, "01 02 03 04"}}));
  // A lone job is answered under its own reference.
  Send(ReadDb1Frame(14, 0));
  EXPECT_EQ(S7Field(ReadFrame(), 4), 14);
}

TEST_F(SessionTest, DuplicateReplySendsTheReplyToOneJobTwice) {
  config_.Faults.DuplicateReply = 2;  // the first read
  Start();
  Connect();
  Send(ReadDb1Frame(5, 0));
  const std::string reply = ReadFrame();
  EXPECT_EQ(S7Field(reply, 4), 5);
  EXPECT_EQ(ReadFrame(), reply);
  Send(ReadDb1Frame(6, 4));
  const std::string next = ReadFrame();
  EXPECT_EQ(S7Field(next, 4), 6);
  EXPECT_EQ(ToHex(next.substr(25)), "05 06 07 08");
}

TEST_F(SessionTest, ClientKeepingMoreJobsInFlightThanGrantedIsDisconnected) {
  config_.ParallelJobs = 2;
  Start();
  Connect(kSetupWish8);
  Send(ReadDb1Frame(1) + ReadDb1Frame(2));
  EXPECT_EQ(S7Field(ReadFrame(), 4), 1);
  EXPECT_EQ(S7Field(ReadFrame(), 4), 2);
  Send(ReadDb1Frame(3) + ReadDb1Frame(4) + ReadDb1Frame(5));
  EXPECT_EQ(ReadFrame(), "");
  ASSERT_EQ(end_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(end_.get(), TSessionEnd::Close);
}

TEST_F(SessionTest, RefusedConnectionIsClosedAfterTheRequest) {
  refuse_ = true;
  Start();
  Send(kCr);
  EXPECT_EQ(ReadFrame(), "");
  EXPECT_EQ(end_.get(), TSessionEnd::Close);
}

TEST_F(SessionTest, ResetInReplySendsHalfTheFrame) {
  config_.Faults.ResetInReply = 1;
  Start();
  Send(kCr);
  ASSERT_FALSE(ReadFrame().empty());
  Send(kSetup);
  std::string half;
  EXPECT_FALSE(ReadExactly(fds_[0], 27, &half));
  EXPECT_EQ(half.size(), 13u);
  EXPECT_EQ(end_.get(), TSessionEnd::Reset);
}

TEST_F(SessionTest, BadTpktHeaderEndsTheSession) {
  Start();
  Send(Hex("04 00 00 16") + kCr.substr(4));
  EXPECT_EQ(ReadFrame(), "");
}

TEST_F(SessionTest, StopEndsADelayedReplyAtOnce) {
  config_.Faults.DelayMs = 60000;
  Start();
  Send(kCr);
  stop_.Raise();
  EXPECT_EQ(end_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace s7sim
