// Wire conformance: a client session against the simulated controller is captured on loopback
// with tshark and dissected with Wireshark's TPKT, COTP and S7COMM dissectors. Every frame must
// dissect as what it is (COTP connection, S7COMM setup, read var of one or several items with
// their item counts, return codes and fill bytes, clock userdata) and none may
// carry a malformed-packet mark or an expert error. Counter and timer reads must dissect as items
// of the counters and timers with the numbers asked for. Both sides of the wire are ours, so this
// is the check that they speak the protocol as others understand it, not only as each other do.
//
// Skipped, with the reason, when tshark is missing or capturing on loopback is not permitted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drovik.h"
#include "s7_client/client.h"
#include "support/sim_process.h"
#include "support/tshark_capture.h"

namespace kelvarn::testing {
namespace {

// The fields of one dissected frame.
struct TFrame {
  std::string Number;
  long TcpLength = 0;
  std::string CotpType;
  std::string Rosctr;
  std::string Function;
  std::string UserDataGroup;
  std::string UserDataSubfunction;
  std::string Malformed;
  std::vector<long> Severities;
  std::string Info;
  std::string ItemCount;
  std::string ReturnCodes;  // of the reply's items, comma-separated
  std::string FillBytes;    // one entry per fill byte the dissector found
  std::string Areas;        // of the request's items, comma-separated
  std::string Numbers;      // of the request's counter and timer items, comma-separated
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  return fields;
}

std::vector<long> ParseSeverities(const std::string& text) {
  std::vector<long> values;
  std::stringstream stream(text);
  std::string value;
  while (std::getline(stream, value, ',')) values.push_back(std::strtol(value.c_str(), nullptr, 0));
  return values;
}

// Dissects the capture with the port decoded as TPKT.
std::vector<TFrame> Dissect(const std::string& tshark, const std::string& file, uint16_t port) {
  std::string command = tshark + " -r " + file + " -d tcp.port==" + std::to_string(port) +
                        ",tpkt -T fields -E separator=/t -e frame.number -e tcp.len -e cotp.type"
                        " -e s7comm.header.rosctr -e s7comm.param.func"
                        " -e s7comm.param.userdata.funcgroup -e s7comm.param.userdata.subfunc"
                        " -e _ws.malformed -e _ws.expert.severity -e _ws.col.Info"
                        " -e s7comm.param.itemcount -e s7comm.data.returncode"
                        " -e s7comm.data.fillbyte -e s7comm.param.item.area"
                        " -e s7comm.param.item.address.number 2>/dev/null";
  std::vector<TFrame> frames;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return frames;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::vector<std::string> f = SplitTabs(text);
    f.resize(15);
    frames.push_back(TFrame{f[0], std::strtol(f[1].c_str(), nullptr, 10), f[2], f[3], f[4], f[5],
                            f[6], f[7], ParseSeverities(f[8]), f[9], f[10], f[11], f[12], f[13],
                            f[14]});
  }
  pclose(pipe);
  return frames;
}

// Connects, reads 2 flag bytes, 300 bytes of DB1 (two jobs), five items in one job (odd lengths
// with fill bytes, a missing data block in the middle, an odd item last), 3 counters from Z5, 2
// timers from T7, a job of a counter and a timer between bytes, and the clock, and disconnects.
void RunClientSession(const std::string& address) {
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), address.c_str(), 0, 2), 0);
  uint8_t buffer[300];
  ASSERT_EQ(Cli_MBRead(client.Handle(), 0, 2, buffer), 0);
  ASSERT_EQ(Cli_DBRead(client.Handle(), 1, 0, 300, buffer), 0);
  DrovikReadItem items[] = {{DROVIK_AREA_MK, 0, 0, 3, buffer, -1},
                            {DROVIK_AREA_DB, 1, 5, 1, buffer + 3, -1},
                            {DROVIK_AREA_DB, 11, 0, 4, buffer + 4, -1},
                            {DROVIK_AREA_PE, 0, 0, 2, buffer + 8, -1},
                            {DROVIK_AREA_PA, 0, 1, 5, buffer + 10, -1}};
  ASSERT_EQ(Cli_ReadItems(client.Handle(), items, 5), 0);
  ASSERT_NE(items[2].Result, 0);
  ASSERT_EQ(Cli_CTRead(client.Handle(), 5, 3, buffer), 0);
  ASSERT_EQ(Cli_TMRead(client.Handle(), 7, 2, buffer), 0);
  DrovikReadItem mixed[] = {{DROVIK_AREA_MK, 0, 0, 1, buffer, -1},
                            {DROVIK_AREA_CT, 0, 9, 1, buffer + 1, -1},
                            {DROVIK_AREA_TM, 0, 12, 1, buffer + 3, -1}};
  ASSERT_EQ(Cli_ReadItems(client.Handle(), mixed, 3), 0);
  DrovikCalendar clock;
  ASSERT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
  Cli_Disconnect(client.Handle());
}

TEST(WireConformanceTest, TsharkDissectsEveryFrameWithoutComplaint) {
  std::string tshark = FindOnPath("tshark");
  if (tshark.empty()) GTEST_SKIP() << "tshark is not installed";
  TSimProcess sim;
  ASSERT_TRUE(sim.Started()) << sim.Error();
  char dir_template[] = "/tmp/s7-conformance-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  // tshark hands the file to dumpcap, which may run as another user.
  chmod(dir.c_str(), 0777);
  std::string file = dir + "/session.pcapng";

  TCapture capture;
  std::string why;
  if (!capture.Start(tshark, "tcp port " + std::to_string(sim.Port()), file, &why)) {
    GTEST_SKIP() << "capturing on loopback is not possible here: " << why;
  }
  RunClientSession(sim.Address());
  // Lets the last segments (FIN, ACK) reach the capture before it ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  capture.Finish();
  std::vector<TFrame> frames = Dissect(tshark, file, sim.Port());
  unlink(file.c_str());
  rmdir(dir.c_str());

  ASSERT_FALSE(frames.empty()) << "nothing captured";
  std::map<std::string, int> seen;
  for (const TFrame& frame : frames) {
    SCOPED_TRACE("frame " + frame.Number + ": " + frame.Info);
    EXPECT_TRUE(frame.Malformed.empty()) << "malformed";
    for (long severity : frame.Severities) EXPECT_LT(severity, kSeverityError) << "expert error";
    if (frame.TcpLength == 0) continue;
    ASSERT_FALSE(frame.CotpType.empty()) << "payload not dissected as COTP";
    if (frame.CotpType == "0x0e") ++seen["CR"];
    if (frame.CotpType == "0x0d") ++seen["CC"];
    if (frame.CotpType != "0x0f") continue;
    ASSERT_FALSE(frame.Rosctr.empty()) << "data not dissected as S7COMM";
    if (frame.Function == "0xf0") ++seen["setup " + frame.Rosctr];
    if (frame.Function == "0x04") ++seen["read var " + frame.Rosctr];
    if (frame.Function == "0x04" && frame.ItemCount == "5") {
      ++seen["five items " + frame.Rosctr];
      if (frame.Rosctr == "3") {
        EXPECT_EQ(frame.ReturnCodes, "0xff,0xff,0x0a,0xff,0xff");
        EXPECT_EQ(frame.FillBytes, "0x00,0x00") << "fill bytes after the two odd items only";
      }
    }
    if (frame.Rosctr == "7" && frame.UserDataGroup == "7" && frame.UserDataSubfunction == "1") {
      ++seen["read clock"];
    }
    if (frame.Function == "0x04" && frame.Rosctr == "1") {
      if (frame.Areas == "0x1c") {
        ++seen["counters"];
        EXPECT_EQ(frame.Numbers, "5");
      }
      if (frame.Areas == "0x1d") {
        ++seen["timers"];
        EXPECT_EQ(frame.Numbers, "7");
      }
      if (frame.Areas == "0x83,0x1c,0x1d") {
        ++seen["counter and timer among bytes"];
        EXPECT_EQ(frame.Numbers, "9,12");
      }
    }
  }
  std::map<std::string, int> expected = {
      {"CR", 1},           {"CC", 1},           {"setup 1", 1},
      {"setup 3", 1},      {"read var 1", 7},   {"read var 3", 7},
      {"five items 1", 1}, {"five items 3", 1}, {"read clock", 2},
      {"counters", 1},     {"timers", 1},       {"counter and timer among bytes", 1},
  };
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace kelvarn::testing
