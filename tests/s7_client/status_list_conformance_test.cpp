// Wire conformance of the system status lists: a client reads every list the simulated
// controller gives, from one controller that answers each list whole and from one that answers
// in pieces of 10 bytes, and a list it refuses, while tshark captures on loopback. Wireshark's
// S7COMM dissector must read every request and answer, the pieces joined, without a
// malformed-packet mark or an expert warning, and the fields it reads from the records (state,
// LEDs, connections, protection, checksums, identity, diagnostic events) must be what the
// controller was configured to serve.
//
// Skipped, with the reason, when tshark is missing or capturing on loopback is not permitted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "drovik.h"
#include "s7_client/client.h"
#include "support/sim_process.h"
#include "support/tshark_capture.h"

namespace kelvarn::testing {
namespace {

const char kHealth[] =
    "model s7-400\n"
    "state stop 0x4303\n"
    "mode_switch stop\n"
    "protection 2\n"
    "led SF on\n"
    "led BUS1F flash\n"
    "connections 3 16\n"
    "checksums 0x1234 0x5678 0x9ABC 0xDEF0\n"
    "order_number 6ES7 416-3ES07-0AB0\n"
    "firmware V7.0.3\n"
    "module_name CPU 416-3 PN/DP\n"
    "plant_name Press line 7\n"
    "serial S Q-A7B409876543\n"
    "diag 0x4303 2023-05-06 07:08:09.250\n"
    "diag 0x3942 2023-05-06 07:00:00\n"
    "diag 0x4302 2023-05-05 06:00:00\n";

// The lists read, and what tshark must read in the records of each, by field name.
struct TList {
  int Id;
  int Index;
  std::map<std::string, std::string> Fields;
};
const TList kLists[] = {
    {0x0424,
     0,
     {{"s7comm.szl.0424.0000.ereig", "0x4303"},
      {"s7comm.szl.0424.0000.bzu_id.req", "0x04"},
      {"s7comm.szl.0424.0000.bzu_id.pre", "0x08"}}},
    // SF on, BUS1F flashing, STOP on in the stop state; the others dark.
    {0x0074,
     0,
     {{"s7comm.szl.xy74.0000.cpu_led_id.id", "1|2|3|11|21|4|5|6"},
      {"s7comm.szl.xy74.0000.led_on", "1|0|0|1|0|0|1|0"},
      {"s7comm.szl.xy74.0000.led_blink", "0|0|0|1|0|0|0|0"}}},
    {0x0174,
     5,
     {{"s7comm.szl.xy74.0000.cpu_led_id.id", "5"}, {"s7comm.szl.xy74.0000.led_on", "1"}}},
    {0x0131, 1, {{"s7comm.szl.0131.0001.pdu", "240"}, {"s7comm.szl.0131.0001.anz", "16"}}},
    {0x0132, 1, {{"s7comm.szl.0132.0001.u_pg", "3"}, {"s7comm.szl.0132.0001.free", "13"}}},
    {0x0132,
     4,
     {{"s7comm.szl.0132.0004.real", "2"},
      {"s7comm.szl.0132.0004.bart_sch", "3"},
      {"s7comm.szl.0132.0004.ken_ver1_hw", "0x1234"},
      {"s7comm.szl.0132.0004.ken_ver2_hw", "0x5678"},
      {"s7comm.szl.0132.0004.ken_ver1_awp", "0x9abc"},
      {"s7comm.szl.0132.0004.ken_ver2_awp", "0xdef0"}}},
    // The module, the hardware and the firmware: "V" and 7, then 0 and 3.
    {0x0011,
     0,
     {{"s7comm.szl.xy11.0001.anz", "6ES7 416-3ES07-0AB0|6ES7 416-3ES07-0AB0|"},
      {"s7comm.szl.xy11.0001.ausbg", "7|22023|22023"},
      {"s7comm.szl.xy11.0001.ausbe", "0|0|3"}}},
    {0x0111, 7, {{"s7comm.szl.xy11.0001.ausbg", "22023"}, {"s7comm.szl.xy11.0001.ausbe", "3"}}},
    {0x001C,
     0,
     {{"s7comm.szl.001c.0001.name", "Press line 7"},
      {"s7comm.szl.001c.0002.name", "CPU 416-3 PN/DP"},
      {"s7comm.szl.001c.0005.serialn", "S Q-A7B409876543"},
      {"s7comm.szl.001c.0007.cputypname", "CPU 416-3 PN/DP"}}},
    {0x011C, 5, {{"s7comm.szl.001c.0005.serialn", "S Q-A7B409876543"}}},
    {0x00A0, 0, {{"s7comm.cpu.diag_msg.eventid", "0x4303|0x3942|0x4302"}}},
    {0x01A0, 1, {{"s7comm.cpu.diag_msg.eventid", "0x4303"}}},
    // Not a list of the model: refused with its error code.
    {0x0019, 0, {{"s7comm.param.errcod", "0xd401"}}},
};

// The fields of every frame: these first, then those the lists name.
const std::vector<std::string> kFrameFields = {"tcp.srcport",
                                               "tcp.len",
                                               "_ws.malformed",
                                               "_ws.expert.severity",
                                               "s7comm.param.userdata.type",
                                               "s7comm.param.userdata.lastdataunit",
                                               "s7comm.data.userdata.szl_id"};

std::vector<std::string> AllFields() {
  std::vector<std::string> fields = kFrameFields;
  for (const TList& list : kLists) {
    for (const auto& [name, value] : list.Fields) {
      if (std::find(fields.begin(), fields.end(), name) == fields.end()) fields.push_back(name);
    }
  }
  return fields;
}

std::string Trimmed(std::string text) {
  // The order number is filled with blanks, as the documentation says; each value of a field
  // that occurs several times is trimmed on its own.
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    std::string value = text.substr(start, end - start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
    out += (start == 0 ? "" : "|") + value;
    start = end + 1;
  }
  return out;
}

void ReadEveryList(const std::string& address) {
  TClient client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), address.c_str(), 0, 2), 0);
  for (const TList& list : kLists) {
    std::vector<char> buffer(1024);
    int32_t size = static_cast<int32_t>(buffer.size());
    const int rc = Cli_ReadSZL(client.Handle(), list.Id, list.Index, buffer.data(), &size);
    if (list.Id == 0x0019) {
      EXPECT_NE(rc, 0);
    } else {
      ASSERT_EQ(rc, 0) << std::hex << list.Id << ": " << ErrorText(rc);
    }
  }
  Cli_Disconnect(client.Handle());
}

TEST(StatusListConformanceTest, TsharkReadsEveryListAsTheControllerServedIt) {
  const std::string tshark = FindOnPath("tshark");
  if (tshark.empty()) GTEST_SKIP() << "tshark is not installed";
  TSimProcess whole(kHealth);
  // tshark (4.0) leaves a list unjoined whose last piece holds a single byte, so the pieces are
  // of a size that ends none of these lists with one; the library's own tests join pieces of
  // every size.
  TSimProcess pieces(std::string(kHealth) + "list_piece_size 10\n");
  ASSERT_TRUE(whole.Started()) << whole.Error();
  ASSERT_TRUE(pieces.Started()) << pieces.Error();
  char dir_template[] = "/tmp/s7-lists-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  // tshark hands the file to dumpcap, which may run as another user.
  chmod(dir.c_str(), 0777);
  const std::string file = dir + "/lists.pcapng";

  TCapture capture;
  std::string why;
  const std::string filter =
      "tcp port " + std::to_string(whole.Port()) + " or tcp port " + std::to_string(pieces.Port());
  if (!capture.Start(tshark, filter, file, &why)) {
    GTEST_SKIP() << "capturing on loopback is not possible here: " << why;
  }
  ReadEveryList(whole.Address());
  ReadEveryList(pieces.Address());
  // Lets the last segments reach the capture before it ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  capture.Finish();
  const std::vector<std::string> fields = AllFields();
  const std::vector<std::vector<std::string>> frames =
      DissectFields(tshark, file, {whole.Port(), pieces.Port()}, fields);
  unlink(file.c_str());
  rmdir(dir.c_str());
  ASSERT_FALSE(frames.empty()) << "nothing captured";

  // The answers that end a list (the last piece, where the joined list is read), in order, per
  // controller: the client reads one list at a time, so the n-th is the n-th list's.
  std::map<std::string, std::vector<std::map<std::string, std::string>>> answers;
  std::map<std::string, int> answer_frames;
  for (const std::vector<std::string>& frame : frames) {
    EXPECT_TRUE(frame[2].empty()) << "malformed frame";
    std::stringstream severities(frame[3]);
    std::string severity;
    while (std::getline(severities, severity, '|')) {
      EXPECT_LT(std::strtol(severity.c_str(), nullptr, 0), kSeverityWarning) << "expert warning";
    }
    const std::string& port = frame[0];
    const bool from_controller =
        port == std::to_string(whole.Port()) || port == std::to_string(pieces.Port());
    if (!from_controller || frame[4] != "8") continue;
    ++answer_frames[port];
    if (frame[5] != "0x00") continue;
    std::map<std::string, std::string> values;
    for (size_t i = kFrameFields.size(); i < fields.size(); ++i) {
      values[fields[i]] = Trimmed(frame[i]);
    }
    answers[port].push_back(values);
  }
  for (const TSimProcess* sim : {&whole, &pieces}) {
    const std::string port = std::to_string(sim->Port());
    SCOPED_TRACE(sim == &whole ? "whole lists" : "lists in pieces of 10 bytes");
    ASSERT_EQ(answers[port].size(), std::size(kLists));
    for (size_t i = 0; i < std::size(kLists); ++i) {
      for (const auto& [name, value] : kLists[i].Fields) {
        EXPECT_EQ(answers[port][i][name], value) << std::hex << kLists[i].Id << " " << name;
      }
    }
  }
  // Every list in one answer from the one, in several pieces but the refusal from the other.
  EXPECT_EQ(answer_frames[std::to_string(whole.Port())], static_cast<int>(std::size(kLists)));
  EXPECT_GT(answer_frames[std::to_string(pieces.Port())], 3 * static_cast<int>(std::size(kLists)));
}

}  // namespace
}  // namespace kelvarn::testing
