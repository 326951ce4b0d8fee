// System status lists through the Cli_ interface against the simulated controller's server in
// this process: lists whole and in pieces, alone and beside read jobs in one window, lists the
// controller refuses or cannot give whole, and the failure rule and deadline of the reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drovik.h"
#include "s7/src/client/errors.h"
#include "s7/src/client/test_sim_server.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7/src/codec/system_status.h"
#include "s7sim/config.h"
#include "s7sim/status_lists.h"

namespace drovik {
namespace {

// The block the simulated controller of `config_text` gives for a list.
std::string Expected(const std::string& config_text, uint16_t list_id, uint16_t index) {
  s7sim::TSimConfig config = s7sim::DefaultConfig();
  std::string error;
  EXPECT_TRUE(s7sim::ParseConfig(config_text, &config, &error)) << error;
  return s7sim::BuildStatusList(config, list_id, index).Block;
}

// The requests a server received after the setup, in order: a list's first request by its list
// ID, a list's follow-up as -1, any other request (a read job) as -2.
std::vector<int> Requests(const SimServer& peer) {
  std::vector<int> out;
  const std::vector<std::string> pdus = peer.requests();
  for (size_t i = 1; i < pdus.size(); ++i) {
    S7Pdu s7;
    UserDataParam param;
    ListRequest request;
    if (ParseS7Pdu(pdus[i], &s7) != Fault::kNone || s7.header.rosctr != kRosctrUserData ||
        GetUserDataParam(s7.param, &param) != Fault::kNone ||
        GetListRequest(param, s7.data, &request) != Fault::kNone) {
      out.push_back(-2);
      continue;
    }
    out.push_back(request.follow_up ? -1 : request.list_id);
  }
  return out;
}

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = Cli_Create(); }
  void TearDown() override { Cli_Destroy(&client_); }
  void Connect(const SimServer& peer) {
    ASSERT_EQ(Cli_ConnectTo(client_, peer.address().c_str(), 0, 2), 0);
  }
  bool Connected() {
    int32_t flag = -1;
    EXPECT_EQ(Cli_GetConnected(client_, &flag), 0);
    return flag != 0;
  }
  // Reads a list into a string; the code of the read.
  int Read(int list_id, int index, std::string* block) {
    std::vector<char> buffer(DROVIK_MAX_LIST_BYTES);
    int32_t size = static_cast<int32_t>(buffer.size());
    const int rc = Cli_ReadSZL(client_, list_id, index, buffer.data(), &size);
    block->assign(buffer.data(), rc == 0 ? static_cast<size_t>(size) : 0);
    return rc;
  }
  S7Object client_ = 0;
};

const struct {
  uint16_t Id;
  uint16_t Index;
} kLists[] = {{0x0011, 0}, {0x0111, 7}, {0x001C, 0}, {0x011C, 5}, {0x0074, 0}, {0x0174, 4},
              {0x0424, 0}, {0x00A0, 0}, {0x01A0, 2}, {0x0131, 1}, {0x0132, 1}, {0x0132, 4}};

TEST_F(ListsTest, EveryListWholeAndInPiecesOfAnySize) {
  // Twelve diagnostic entries: 248 bytes, more than one answer of a 240-byte PDU carries.
  std::string diag;
  for (int i = 0; i < 12; ++i)
    diag += "diag 0x4302 2022-01-18 07:00:" + std::to_string(10 + i) + "\n";
  for (const char* pieces :
       {"", "list_piece_size 1\n", "list_piece_size 7\n", "list_piece_size 100\n"}) {
    const std::string config = diag + pieces;
    SimServer peer(config);
    Connect(peer);
    for (const auto& list : kLists) {
      std::string block;
      ASSERT_EQ(Read(list.Id, list.Index, &block), 0) << std::hex << list.Id << " " << pieces;
      EXPECT_EQ(block, Expected(config, list.Id, list.Index)) << std::hex << list.Id;
    }
    EXPECT_TRUE(Connected());
  }
}

TEST_F(ListsTest, ListsGoOutFirstAndTheirFollowUpsAsTheirPiecesCome) {
  const std::string config = "parallel_jobs 4\nlist_piece_size 30\n";
  SimServer peer(config);
  Connect(peer);
  const uint16_t ids[] = {0x0424, 0x0074, 0x00A0, 0x0011, 0x0131};
  const uint16_t indexes[] = {0, 0, 0, 0, 1};
  std::vector<std::vector<char>> buffers(5, std::vector<char>(1024));
  std::vector<DrovikListJob> lists;
  for (int i = 0; i < 5; ++i) {
    lists.push_back(DrovikListJob{ids[i], indexes[i], buffers[i].data(), 1024, -1});
  }
  std::vector<std::vector<uint8_t>> bytes(6, std::vector<uint8_t>(4));
  std::vector<DrovikReadItem> items;
  for (int j = 0; j < 6; ++j) items.push_back({DROVIK_AREA_MK, 0, j * 4, 4, bytes[j].data(), -1});
  std::vector<DrovikReadJob> jobs;
  for (int j = 0; j < 6; ++j) jobs.push_back(DrovikReadJob{&items[j], 1, -1});

  ASSERT_EQ(Cli_ReadJobsAndLists(client_, jobs.data(), 6, lists.data(), 5), 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lists[i].Result, 0);
    EXPECT_EQ(std::string(buffers[i].data(), static_cast<size_t>(lists[i].Size)),
              Expected(config, ids[i], indexes[i]))
        << std::hex << ids[i];
  }
  for (int j = 0; j < 6; ++j) {
    ASSERT_EQ(jobs[j].Result, 0);
    EXPECT_EQ(bytes[j][0], s7sim::PatternByte(s7sim::TArea::Flags, 0, j * 4));
  }
  // The window opened with the first four lists; each list then asked for its pieces, one
  // follow-up per piece after the first. The controller closes the connection of a client that
  // keeps more in flight than it granted, so none of this went past the window.
  const std::vector<int> sent = Requests(peer);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(std::vector<int>(sent.begin(), sent.begin() + 4),
            (std::vector<int>{0x0424, 0x0074, 0x00A0, 0x0011}));
  size_t follow_ups = 0;
  for (int i = 0; i < 5; ++i) follow_ups += (Expected(config, ids[i], indexes[i]).size() - 1) / 30;
  EXPECT_EQ(std::count(sent.begin(), sent.end(), -1), static_cast<long>(follow_ups));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), -2), 6);
  EXPECT_EQ(sent.size(), 5 + follow_ups + 6);
  EXPECT_TRUE(Connected());
}

TEST_F(ListsTest, AListThatCannotBeUsedFailsAloneAndTheConnectionStays) {
  struct Case {
    const char* config;
    int list_id;
    int index;
    int code;
  } cases[] = {
      {"refuse_list 0x0424\n", 0x0424, 0, kErrListNotAvailable},
      {"model s7-1200\n", 0x00A0, 0, kErrListNotAvailable},
      {"model logo\n", 0x0011, 0, kErrListNotAvailable},
      {"", 0x0132, 2, ListRefusedCode(0xD402)},
      {"", 0x0F00, 0, kErrListNotAvailable},
      {"malformed_list 0x0424\n", 0x0424, 0, kErrListMalformed},
      {"malformed_list 0x00A0\nlist_piece_size 9\n", 0x00A0, 0, kErrListMalformed},
  };
  for (const Case& c : cases) {
    SimServer peer(c.config);
    Connect(peer);
    std::string block;
    EXPECT_EQ(Read(c.list_id, c.index, &block), c.code) << c.config << std::hex << c.list_id;
    EXPECT_TRUE(Connected()) << c.config;
    uint8_t m[2];
    EXPECT_EQ(Cli_MBRead(client_, 0, 2, m), 0) << c.config;
  }
}

TEST_F(ListsTest, ABufferTooSmallGetsTheSizeTheListNeeds) {
  SimServer peer("list_piece_size 10\n");
  Connect(peer);
  const size_t needed = Expected("", 0x001C, 0).size();
  for (int32_t given : {0, 8, static_cast<int32_t>(needed) - 1}) {
    std::vector<char> buffer(static_cast<size_t>(given) + 1, 'x');
    int32_t size = given;
    EXPECT_EQ(Cli_ReadSZL(client_, 0x001C, 0, given == 0 ? nullptr : buffer.data(), &size),
              kErrListBufferTooSmall);
    EXPECT_EQ(size, static_cast<int32_t>(needed));
    EXPECT_EQ(buffer, std::vector<char>(buffer.size(), 'x'));
  }
  // The list answered in part is not in the way of the next one.
  std::string block;
  EXPECT_EQ(Read(0x001C, 0, &block), 0);
  EXPECT_EQ(block.size(), needed);
}

TEST_F(ListsTest, TheFailureRuleAndTheDeadlineOfTheReads) {
  // Job 1 is the setup, job 2 the list's first request, job 3 its first follow-up.
  struct Case {
    const char* config;
    int code;
  } cases[] = {
      {"stop_after 1\n", kErrTcpReplyTimeout},
      {"malformed_reply 2\n", kErrProtocol},
      {"wrong_pdu_ref 2\n", kErrProtocol},
      {"list_piece_size 10\nmalformed_reply 3\n", kErrProtocol},
      {"list_piece_size 10\nclose_after 2\n", kErrTcpClosed},
  };
  for (const Case& c : cases) {
    SimServer peer(c.config);
    Connect(peer);
    // The 3 s reply timeout cut to a deadline: a dead controller costs one wait.
    ASSERT_EQ(Cli_SetDeadline(client_, 300), 0);
    std::string block;
    EXPECT_EQ(Read(0x00A0, 0, &block), c.code) << c.config;
    EXPECT_FALSE(Connected()) << c.config;
    EXPECT_EQ(Read(0x0424, 0, &block), NotConnectedAfter(c.code)) << c.config;
    Cli_SetDeadline(client_, -1);
  }
  // A duplicate of a piece's answer is dropped while the list waits for its next piece.
  SimServer peer("list_piece_size 10\nduplicate_reply 3\n");
  Connect(peer);
  std::string block;
  EXPECT_EQ(Read(0x00A0, 0, &block), 0);
  EXPECT_EQ(block, Expected("", 0x00A0, 0));
}

TEST_F(ListsTest, ReferencesThatCannotBeTrustedFailEveryListOfTheWindow) {
  SimServer peer("parallel_jobs 2\nswap_refs\n");
  Connect(peer);
  std::vector<char> a(256), b(256);
  DrovikListJob lists[] = {{0x0424, 0, a.data(), 256, -1}, {0x0074, 0, b.data(), 256, -1}};
  EXPECT_EQ(Cli_ReadJobsAndLists(client_, nullptr, 0, lists, 2), kErrProtocol);
  EXPECT_EQ(lists[0].Result, kErrProtocol);
  EXPECT_EQ(lists[1].Result, kErrProtocol);
  EXPECT_FALSE(Connected());
}

TEST_F(ListsTest, TheOperatingStateFoldsTheModes) {
  struct Case {
    const char* config;
    int32_t status;
  } cases[] = {
      {"", DROVIK_CPU_STATUS_RUN},
      {"state stop\n", DROVIK_CPU_STATUS_STOP},
      {"state 2\n", DROVIK_CPU_STATUS_STOP},
      {"state startup\n", DROVIK_CPU_STATUS_STARTUP},
      {"state 6\n", DROVIK_CPU_STATUS_STARTUP},
      {"state hold\n", DROVIK_CPU_STATUS_HOLD},
      {"state defect\n", DROVIK_CPU_STATUS_DEFECT},
      {"state 9\n", DROVIK_CPU_STATUS_RUN},
      {"state 14\n", DROVIK_CPU_STATUS_UNKNOWN},
  };
  for (const Case& c : cases) {
    SimServer peer(c.config);
    Connect(peer);
    int32_t status = -1;
    EXPECT_EQ(Cli_GetPlcStatus(client_, &status), 0) << c.config;
    EXPECT_EQ(status, c.status) << c.config;
  }
  SimServer refusing("refuse_list 0x0424\n");
  Connect(refusing);
  int32_t status = -1;
  EXPECT_EQ(Cli_GetPlcStatus(client_, &status), kErrListNotAvailable);
  EXPECT_EQ(status, -1);
}

TEST_F(ListsTest, ArgumentsAreCheckedBeforeAnythingIsSent) {
  char buffer[16];
  int32_t size = sizeof buffer;
  EXPECT_EQ(Cli_ReadSZL(client_, 0x0424, 0, buffer, &size), kErrNotConnected);
  EXPECT_EQ(Cli_ReadSZL(client_, 0x0424, 0, buffer, nullptr), kErrInvalidArgument);
  EXPECT_EQ(Cli_ReadSZL(client_, 0x10000, 0, buffer, &size), kErrInvalidArgument);
  EXPECT_EQ(Cli_ReadSZL(client_, 0x0424, -1, buffer, &size), kErrInvalidArgument);
  EXPECT_EQ(Cli_ReadSZL(client_, 0x0424, 0, nullptr, &size), kErrInvalidArgument);
  size = -1;
  EXPECT_EQ(Cli_ReadSZL(client_, 0x0424, 0, buffer, &size), kErrInvalidArgument);
  EXPECT_EQ(Cli_GetPlcStatus(client_, nullptr), kErrInvalidArgument);
  EXPECT_EQ(Cli_ReadSZL(0, 0x0424, 0, buffer, &size), kErrNoClient);

  DrovikListJob list{0x0424, 0, buffer, sizeof buffer, 77};
  EXPECT_EQ(Cli_ReadJobsAndLists(client_, nullptr, 0, nullptr, 0), kErrInvalidArgument);
  EXPECT_EQ(Cli_ReadJobsAndLists(client_, nullptr, 1, &list, 1), kErrInvalidArgument);
  EXPECT_EQ(Cli_ReadJobsAndLists(client_, nullptr, 0, &list, -1), kErrInvalidArgument);
  EXPECT_EQ(list.Result, 77);
  EXPECT_EQ(Cli_ReadJobsAndLists(client_, nullptr, 0, &list, 1), kErrNotConnected);
  EXPECT_EQ(list.Result, kErrNotConnected);
  EXPECT_EQ(Cli_ReadJobsAndLists(0, nullptr, 0, &list, 1), kErrNoClient);
  EXPECT_EQ(list.Result, kErrNoClient);
}

}  // namespace
}  // namespace drovik
