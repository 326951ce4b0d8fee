// The whole sensor against a controller that misbehaves: every run must end on its own, within
// the library's timeouts, with an error in the document's dialect and exit code 0.
#include "e2e/plant_fixture.h"

namespace kelvarn::e2e {
namespace {

class FaultTest : public TPlantTest {};

// Two entries; the controller's jobs are: 1 setup, 2 clock, 3 first read, 4 second read.
const char* kFaultEntries = "* MB0: a\r\n* MB1: b\r\n";
const char* kFaultMemory = "set M 0 2A 07\n";

const std::string kSummary = "# (SPS) Boiler house: Values of Profiler.Prf\r\n\r\n";
const std::string kValues =
    "ConText.MB0__a 42, <MB0: a (Int)>\r\nConText.MB1__b 7, <MB1: b (Int)>\r\n";
const std::string kProtocolText =
    "CPU : Malformed response (protocol error) - the device is not an S7 controller or the "
    "connection is disturbed";
const std::string kTimeoutText = "TCP : Reply timed out - the controller stopped answering";
const std::string kProtocolError = "# Error: MB-Read: SPS " + kProtocolText + "\r\n";

// A read after the connection was closed: it names the failure that closed it.
std::string NotConnectedAfter(const std::string& cause) {
  return "# Error: MB-Read: SPS LIB : Not connected - the connection was closed after an earlier "
         "error: " +
         cause + "\r\n";
}

// Faults that count jobs from the fourth on meet the packed scan after its last job (both entries
// travel in job 3): those cases read one entry per request. A packed job 3 that fails is followed
// by a new connection (job 1 its setup) and one read per entry, so that the second entry's read is
// job 3 again: those faults give each mode a document of its own. Each case is a test of its own,
// so that ctest runs them side by side: most of them wait on the library's timeouts.
struct TMisbehaviour {
  const char* name;
  std::string fault;
  std::string document;
  TMode mode = TMode::Both;
};

// Named in the test list by its fault.
void PrintTo(const TMisbehaviour& c, std::ostream* os) { *os << c.fault; }

class MisbehavingControllerTest : public TPlantTest,
                                  public ::testing::WithParamInterface<TMisbehaviour> {};

TEST_P(MisbehavingControllerTest, EndsWithItsDocument) {
  const TMisbehaviour& c = GetParam();
  Plant(std::string(kFaultMemory) + c.fault + "\n", kFaultEntries, "ConText");
  TRunResult result = Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}, 30, c.mode);
  EXPECT_EQ(result.Stdout, c.document) << c.fault;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MisbehavingControllerTest,
    ::testing::Values(
        TMisbehaviour{"Dribble", "dribble", kValues + kSummary},
        TMisbehaviour{"SlowReplies", "delay_ms 2500", kValues + kSummary},
        TMisbehaviour{"WrongRefInFirstRead", "wrong_pdu_ref 3",
                      kProtocolError + NotConnectedAfter(kProtocolText) + "\r\n", TMode::Single},
        TMisbehaviour{"MalformedFirstRead", "malformed_reply 3",
                      kProtocolError + NotConnectedAfter(kProtocolText) + "\r\n", TMode::Single},
        TMisbehaviour{"WrongRefInPackedRead", "wrong_pdu_ref 3",
                      "ConText.MB0__a 42, <MB0: a (Int)>\r\n" + kProtocolError + "\r\n",
                      TMode::Packed},
        TMisbehaviour{"MalformedPackedRead", "malformed_reply 3",
                      "ConText.MB0__a 42, <MB0: a (Int)>\r\n" + kProtocolError + "\r\n",
                      TMode::Packed},
        TMisbehaviour{"WrongRefInSecondRead", "wrong_pdu_ref 4",
                      "ConText.MB0__a 42, <MB0: a (Int)>\r\n" + kProtocolError + "\r\n",
                      TMode::Single},
        TMisbehaviour{"ClosedAfterFirstRead", "close_after 3",
                      "ConText.MB0__a 42, <MB0: a (Int)>\r\n# Error: MB-Read: SPS TCP : "
                      "Connection closed by the controller - check its connection resources\r\n"
                      "\r\n",
                      TMode::Single},
        // Answers the setup and then nothing: the clock read times out (its result is not
        // examined), and the reads fail at once, naming that timeout.
        TMisbehaviour{"SilentAfterSetup", "stop_after 1",
                      NotConnectedAfter(kTimeoutText) + NotConnectedAfter(kTimeoutText) + "\r\n"},
        TMisbehaviour{"RepliesPastTheTimeout", "delay_ms 3500",
                      "# Error: Unit Connection: SPS TCP : Reply timed out - the controller "
                      "stopped answering\r\n\r\n"}),
    [](const ::testing::TestParamInfo<TMisbehaviour>& info) { return info.param.name; });

TEST_F(FaultTest, ResetInTheMiddleOfAReply) {
  Plant(std::string(kFaultMemory) + "reset_in_reply 3\n", kFaultEntries, "ConText");
  const TLines args = {"Plant1.Prf", "Profiler.Prf", "Scan=All"};
  // Linux reports the reset as such. Wine's sockets report a reset that arrives after data as a
  // close, or as a reset when it arrives before the sensor's next receive: both are right there.
  auto cause_in = [](const std::string& document) -> std::string {
    const bool seen_as_close =
        Sensor().Windows() &&
        document.find("Connection closed by the controller") != std::string::npos;
    return seen_as_close
               ? "TCP : Connection closed by the controller - check its connection resources"
               : "TCP : Connection reset by the controller - check its connection resources and "
                 "the network";
  };
  const std::string single = Run(args, 30, TMode::Single).Stdout;
  EXPECT_EQ(single, "# Error: MB-Read: SPS " + cause_in(single) + "\r\n" +
                        NotConnectedAfter(cause_in(single)) + "\r\n");
  // Packed, the reset job held both entries: connected again, the first entry is read and the
  // second one's read (job 3 again) is reset.
  const std::string packed = Run(args, 30, TMode::Packed).Stdout;
  EXPECT_EQ(packed, "ConText.MB0__a 42, <MB0: a (Int)>\r\n# Error: MB-Read: SPS " +
                        cause_in(packed) + "\r\n\r\n");
}

TEST_F(FaultTest, ErrorsInTheXmlDialect) {
  Plant(std::string(kFaultMemory) + "malformed_reply 3\n", kFaultEntries);
  EXPECT_EQ(Run({"Plant1.Prf", "Profiler.Prf", "Scan=All"}, 60, TMode::Single).Stdout,
            "\r\n<Prtg>\r\n<Error>1</Error>\r\n<Text>MB-Read: SPS CPU : Malformed response "
            "(protocol error) - the device is not an S7 controller or the connection is "
            "disturbed</Text>\r\n\r\n<Error>1</Error>\r\n<Text>MB-Read: SPS LIB : Not connected - "
            "the connection was closed after an earlier error: CPU : Malformed response (protocol "
            "error) - the device is not an S7 controller or the connection is "
            "disturbed</Text>\r\n\r\n\r\n</Prtg>\r\n\r\n");
}

}  // namespace
}  // namespace kelvarn::e2e
