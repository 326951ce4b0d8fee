// The probe s7read run as a program against the simulated controller: addresses as a profile
// writes them, decoded as the sensor decodes them; the --area form; and its usage errors. The same
// tests run the Windows build under Wine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/plant_fixture.h"
#include "values/value_type.h"

namespace kelvarn::e2e {
namespace {

class S7readTest : public ::testing::Test {
 protected:
  // Runs the probe; its output without CR (Windows writes CR LF).
  TRunResult Probe(const TLines& args) {
    TRunResult result = TSensorRunner::S7read().Run(dir.Path(), args, 60);
    EXPECT_FALSE(result.TimedOut);
    std::erase(result.Stdout, '\r');
    std::erase(result.Stderr, '\r');
    return result;
  }
  void Controller(const std::string& config) {
    sim = std::make_unique<kelvarn::testing::TSimProcess>(config);
    ASSERT_TRUE(sim->Started()) << sim->Error();
  }
  TTempDir dir;
  std::unique_ptr<kelvarn::testing::TSimProcess> sim;
};

TEST_F(S7readTest, AddressesShowTheirBytesAndTheSensorsValue) {
  Controller("set M 10 01 2C\nset E 0 03\nset DB 10 4 41 AA 66 66 12\nset DB 1 20 FF E7\n");
  const TRunResult result =
      Probe({sim->Address(), "MW10", "DB10.DBD4;Real", "DB10.DBD4", "EX0.1", "DB10.DBB8;Bcd",
             "MW10;DInt", "DB1.DBW20;Signed", "DB10.DBX8.4", "--slot", "2"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(result.Stdout, "Connecting to " + sim->Address() +
                               ", rack 0, slot 2, connection type 1\n"
                               "PDU length: requested 480, negotiated 240\n"
                               "Controller clock: 18.01.22 08:05\n"
                               "MW10 (Int): bytes 01 2C = 300\n"
                               "DB10.DBD4 (Real): bytes 41 AA 66 66 = 21.299\n"
                               "DB10.DBD4 (DInt): bytes 41 AA 66 66 = 1101686374\n"
                               "EX0.1 (bit): bytes 03 = 1\n"
                               "DB10.DBB8 (Bcd): bytes 12 = 12\n"
                               // A word knows no DInt: the sensor reads it as Int.
                               "MW10 (Int): bytes 01 2C = 300\n"
                               "DB1.DBW20 (Signed): bytes FF E7 = -25\n"
                               "DB10.DBX8.4 (bit): bytes 12 = 1\n");
}

TEST_F(S7readTest, AddressThatGivesNoValueFailsAfterTheOthers) {
  Controller("set M 10 01 2C\ndb 10 missing\n");
  const TRunResult result = Probe({sim->Address(), "DB10.DBW0", "MW10;Real", "MW10"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Stdout.find("DB10.DBW0 (Int): error: CPU : Object does not exist - check the "
                               "data block number\n"
                               "MW10 (Real): bytes 01 2C, no value: Real needs a double word "
                               "(MW10: MW10)\n"
                               "MW10 (Int): bytes 01 2C = 300\n"),
            std::string::npos)
      << result.Stdout;
}

TEST_F(S7readTest, AreaFormDumpsBytes) {
  Controller("set M 10 01 2C 59 5A\n");
  const TRunResult result = Probe({sim->Address(), "--area", "m", "--start", "10", "--size", "4"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_NE(result.Stdout.find("M from byte 10, 4 bytes:\n    10  01 2C 59 5A"), std::string::npos)
      << result.Stdout;
}

TEST_F(S7readTest, ControllerThatIsNotThere) {
  // A port nobody listens on: the connection fails with the library's text.
  const TRunResult result = Probe({"127.0.0.1:1", "MW10"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Stderr.find("s7read: connection failed (error"), std::string::npos)
      << result.Stderr;
}

TEST_F(S7readTest, UsageErrorsAreCaughtBeforeConnecting) {
  // Host 127.0.0.1:1 refuses connections: none of these may get that far.
  const struct {
    TLines args;
    std::string message;
  } cases[] = {
      {{"127.0.0.1:1", "--foo"}, "s7read: unknown option --foo (see --help)\n"},
      {{"127.0.0.1:1", "MW10", "--bogus", "1"}, "s7read: unknown option --bogus (see --help)\n"},
      {{"127.0.0.1:1", "--slot"}, "s7read: --slot needs a value\n"},
      {{"127.0.0.1:1", "--area", "I"}, "s7read: bad value for --area: I (use E, A, M or DB)\n"},
      {{"127.0.0.1:1", "M10"},
       "s7read: M10 is no address of a profile: a width letter (B, W, D or X) must follow the "
       "area letter (see --help)\n"},
      {{"127.0.0.1:1", "DB1.DBX0.8"},
       "s7read: DB1.DBX0.8 is no address of a profile: a data-block bit is written DBn.DBXb.i, "
       "with a bit of 0 to 7 (see --help)\n"},
      {{"127.0.0.1:1", "QW2"},
       "s7read: QW2 is no address of a profile: the area letter must be E, A, M or D, or Z, C "
       "or T for a counter or timer (see --help)\n"},
      {{"127.0.0.1:1", "MWx"},
       "s7read: MWx is no address of a profile: a number of the address is no whole decimal "
       "number (see --help)\n"},
      {{"127.0.0.1:1", "MW10;real"},
       "s7read: unknown type 'real' in MW10;real (use " +
           TypeWordList(", ", " or ", TWordPlace::AfterSemicolon) + ")\n"},
      // The forms of the type field, counters and timers.
      {{"127.0.0.1:1", "MB0;String[0]"},
       "s7read: MB0 is no address of a profile: 'String[0]' names no length of 1 to 254 "
       "characters: write the length the text is declared with, e.g. 'String[20]', or 'String' "
       "for 254 (see --help)\n"},
      {{"127.0.0.1:1", "Z-1"},
       "s7read: Z-1 is no address of a profile: a counter or timer is numbered 0 to 65535 (see "
       "--help)\n"},
      {{"127.0.0.1:1", "T65536"},
       "s7read: T65536 is no address of a profile: a counter or timer is numbered 0 to 65535 (see "
       "--help)\n"},
      {{"127.0.0.1:1", "Tx3"},
       "s7read: Tx3 is no address of a profile: a counter or timer is written with its number "
       "right after the letter (Z5, T3) (see --help)\n"},
      {{"127.0.0.1:1", "MW10;Strng"},
       "s7read: unknown type 'Strng' in MW10;Strng (use " + TypeWordList(", ", " or ") + ")\n"},
      {{"127.0.0.1:1", "MW10", "--start", "4"},
       "s7read: give either addresses or --area, --db, --start and --size, not both\n"},
      {{"--rack", "1"}, "s7read: no host given (see --help)\n"},
  };
  for (const auto& c : cases) {
    const TRunResult result = Probe(c.args);
    EXPECT_EQ(result.ExitCode, 2) << c.message;
    EXPECT_EQ(result.Stderr, c.message);
    EXPECT_EQ(result.Stdout, "");
  }
}

// Output that cannot be written ends the probe with a message and a non-zero exit status, before
// it connects when standard output was closed from the start.
TEST_F(S7readTest, StandardOutputThatCannotBeWritten) {
  for (TStdout out : {TStdout::Closed, TStdout::ReaderGone}) {
    for (const TLines& args : {TLines{"--help"}, TLines{"127.0.0.1:1", "MW10"}}) {
      TRunResult result = TSensorRunner::S7read().Run(dir.Path(), args, 60, {}, out);
      std::erase(result.Stderr, '\r');
      EXPECT_EQ(result.ExitCode, 1) << args[0];
      EXPECT_TRUE(result.Stderr.starts_with("s7read: cannot write to standard output"))
          << result.Stderr;
      EXPECT_EQ(result.Stderr.find("connection failed"), std::string::npos) << result.Stderr;
    }
  }
}

TEST_F(S7readTest, HelpListsBothForms) {
  const TRunResult result = Probe({"--help"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_TRUE(result.Stdout.starts_with(
      "usage: s7read HOST[:PORT] [options] ADDRESS[;TYPE]...\n"
      "       s7read HOST[:PORT] [options] [--area A] [--db N] [--start N] [--size N]\n"))
      << result.Stdout;
  // Every word of the type field, from the table of value types, with what it reads.
  for (const char* line :
       {"  LReal      8 bytes: 64-bit floating point\n",
        "  DTL        12 bytes: date and time 1970 to 2554, as its age in seconds\n",
        "  String[n]  n + 2 bytes: a text of its current length, no number\n",
        "  S5Time     a word: time base and three BCD digits, as seconds 0 to "
        "9990\n"}) {
    EXPECT_NE(result.Stdout.find(line), std::string::npos) << line << result.Stdout;
  }
  EXPECT_EQ(result.Stderr, "");
}

TEST_F(S7readTest, StatusShowsTheControllersHealth) {
  Controller(
      "model s7-400\nstate stop 0x4303\nmode_switch stop\nprotection 2\nled SF on\n"
      "led BUS1F flash\nconnections 3 16\nchecksums 0x1234 0x5678 0x9ABC 0xDEF0\n"
      "order_number 6ES7 416-3ES07-0AB0\nfirmware V7.0.3\nmodule_name CPU 416-3 PN/DP\n"
      "plant_name Press line 7\nserial S Q-A7B409876543\n"
      "diag 0x4303 2023-05-06 07:08:09.250\ndiag 0x3942 2023-05-06 07:00:00\n"
      "diag 0xA123 2023-05-05 06:00:00\nlist_piece_size 16\n");
  const TRunResult result = Probe({sim->Address(), "--status"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(result.Stdout,
            "Connecting to " + sim->Address() +
                ", rack 0, slot 2, connection type 1\n"
                "PDU length: requested 480, negotiated 240\n"
                "Controller clock: 18.01.22 08:05\n"
                "Operating state: STOP (mode STOP (internal), before it RUN)\n"
                "Last change: STOP caused by stop switch being activated (event 0x4303)\n"
                "Mode switch: STOP\n"
                "Protection: level 2 (assigned 2, key switch 1)\n"
                "Checksums: hardware 1234 5678, program 9ABC DEF0\n"
                "LEDs: SF on, INTF off, EXTF off, BUS1F flashing, MAINT off, RUN off, STOP on, "
                "FRCE off\n"
                "Fault LEDs: SF, BUS1F\n"
                "Connections: 3 in use of 16, 13 free (PG 3, OP 0, configured 0)\n"
                "Order number: 6ES7 416-3ES07-0AB0, hardware V7.0.0, firmware V7.0.3\n"
                "Module: CPU 416-3 PN/DP, type CPU 416-3 PN/DP, plant Press line 7, serial S "
                "Q-A7B409876543\n"
                "Diagnostic buffer, newest first:\n"
                "  2023-05-06 07:08:09.250  0x4303  STOP caused by stop switch being activated\n"
                "  2023-05-06 07:00:00.000  0x3942  Module error\n"
                "  2023-05-05 06:00:00.000  0xA123  User event, event 0xA123, entering state\n");
}

TEST_F(S7readTest, StatusSaysWhichListsTheControllerDoesNotGive) {
  Controller("model s7-1200\n");
  const TRunResult result = Probe({sim->Address(), "--status"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  const std::string refused =
      "not available (error 0x6D401): CPU : Status list not available - this controller does not "
      "give the list (error 0xD401); models and firmware differ in the lists they give\n";
  EXPECT_NE(result.Stdout.find("\nLEDs: " + refused + "Connections: 1 in use of 16"),
            std::string::npos)
      << result.Stdout;
  EXPECT_TRUE(result.Stdout.ends_with("\nDiagnostic buffer: " + refused)) << result.Stdout;
  EXPECT_NE(result.Stdout.find("\nOperating state: RUN (mode RUN, before it STARTUP (warm "
                               "restart))\n"),
            std::string::npos)
      << result.Stdout;
}

TEST_F(S7readTest, StatusFailsWhenTheConnectionDoes) {
  // Not there at all: the connection's failure, as for reads.
  TRunResult result = Probe({"127.0.0.1:1", "--status"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Stderr.find("s7read: connection failed (error"), std::string::npos)
      << result.Stderr;
  // Closed while the lists are read (job 1 the setup, 2 the clock, 3 and 4 the first lists):
  // the lists after it say so, and the exit status is that of a failed connection.
  Controller("close_after 4\n");
  result = Probe({sim->Address(), "--status"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Stdout.find("\nMode switch: RUN\n"), std::string::npos) << result.Stdout;
  EXPECT_NE(result.Stdout.find("\nLEDs: not available (error 0x107): TCP : Connection closed"),
            std::string::npos)
      << result.Stdout;
  EXPECT_NE(result.Stdout.find("\nConnections: not available (error 0x30107): LIB : Not "
                               "connected"),
            std::string::npos)
      << result.Stdout;
  // --status stands alone.
  result = Probe({"127.0.0.1:1", "--status", "MW10"});
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Stderr, "s7read: --status reads no addresses or areas; give it alone\n");
}

}  // namespace
}  // namespace kelvarn::e2e
