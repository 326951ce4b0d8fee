// The profile checker run as a program: its exit codes, its report, and with --connect its reads
// from a simulated controller. The same tests run the Windows build under Wine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/plant_fixture.h"

namespace kelvarn::e2e {
namespace {

// Data block 10 as the profile reads it; the simulator's flags and data blocks otherwise hold
// its pattern.
const char* kMemory = "set M 10 01 2C\nset DB 10 4 41 AA 66 66\n";
// Lines 7 to 9 after the six header lines of Header().
const char* kEntries =
    "* MW10: Speed;rpm;Int\r\n* DB10.DBD4: Pressure;bar;Real\r\n* EX0.1: Burner on\r\n";

class PrfcheckTest : public ::testing::Test {
 protected:
  // Runs the checker in the directory; the report without CR (Windows writes CR LF).
  TRunResult Check(const TLines& args) {
    TRunResult result = TSensorRunner::Prfcheck().Run(dir.Path(), args, 60);
    EXPECT_FALSE(result.TimedOut);
    std::erase(result.Stdout, '\r');
    return result;
  }
  void Profile(const std::string& address, const std::string& entries) {
    dir.Write("Plant1.Prf", Header(address) + entries);
  }
  void Controller(const std::string& config) {
    sim = std::make_unique<kelvarn::testing::TSimProcess>(config);
    ASSERT_TRUE(sim->Started()) << sim->Error();
    Profile(sim->Address(), kEntries);
  }
  TTempDir dir;
  std::unique_ptr<kelvarn::testing::TSimProcess> sim;
};

// Expects every one of `parts` in `text`, in this order.
void ExpectInOrder(const std::string& text, const TLines& parts) {
  size_t at = 0;
  for (const std::string& part : parts) {
    const size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing: " << part << "\nin:\n" << text;
    at = found + part.size();
  }
}

TEST_F(PrfcheckTest, CleanProfileFindsNothing) {
  Profile("192.168.0.10", kEntries);
  const TRunResult result = Check({"Plant1.Prf"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stdout;
  ExpectInOrder(result.Stdout,
                {"Profile Plant1.Prf: 9 lines", "  IP-Addr....: line 1: '192.168.0.10'\n",
                 "  line 9: EX0.1 - inputs, byte 0, bit 1 -> channel 'E0.1: Burner on'",
                 "  line 7: MW10 - flags, byte 10, word", "  line 8: DB10.DBD4 - data block 10",
                 "  Scan=All            3\n", "No findings"});
}

TEST_F(PrfcheckTest, FindingsNameTheirLines) {
  dir.Write(
      "Plant1.Prf",
      "IP-Addr....: 192.168.0.10\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1 \r\n"
      "SPS-ConTyp.: pg\r\n* MW 12: Level\r\n* DB3.DBX1.8: Valve\r\n* MD20: Flow;l/s;real\r\n");
  const TRunResult result = Check({"Plant1.Prf"});
  EXPECT_EQ(result.ExitCode, 1);
  ExpectInOrder(result.Stdout, {"Error 1007", "Findings: 5\n", "  line 3: ", "  line 4: ",
                                "  line 5: a blank stands inside the address 'MW 12'",
                                "  line 6: ", "  line 7: the type word 'real'"});
}

TEST_F(PrfcheckTest, ChannelLimitOfTheInstallation) {
  // A sensor directory whose dialect carries ten channels: eleven entries are one too many.
  dir.Write("Kelvarn.Dialect", "Statistic\r\n");
  std::string entries;
  for (int i = 0; i < 11; ++i) entries += "* MB" + std::to_string(i) + ": Byte\r\n";
  Profile("192.168.0.10", entries);
  const TRunResult result = Check({"Plant1.Prf"});
  EXPECT_EQ(result.ExitCode, 1);
  ExpectInOrder(result.Stdout, {"'Scan=All' gives 11 channels",
                                "Statistic dialect carries only "
                                "the first 10"});
}

TEST_F(PrfcheckTest, ProfileOrArgumentsWrong) {
  Profile("192.168.0.10", kEntries);
  for (const TLines& args : {TLines{"Missing.Prf"}, TLines{}, TLines{"Plant1.Prf", "--bogus"},
                             TLines{"--connect"}, TLines{"Plant1.Prf", "Scan=All", "--bogus"}}) {
    const TRunResult result = Check(args);
    EXPECT_EQ(result.ExitCode, 2) << (args.empty() ? "no arguments" : args.back());
    EXPECT_EQ(result.Stdout, "");
  }
}

// A profile path that names no readable file ends the check with exit code 2 and a message that
// is true of what the path names; so does a profile larger than the memory the checker can have.
TEST_F(PrfcheckTest, ProfileThatIsNoFileOrTooLarge) {
  const std::string folder = dir.Write("Folder/x", "");
  struct Case {
    std::string path;
    std::string says;
    bool native_only;
  };
  std::vector<Case> cases = {
      {"Missing.Prf", "does not exist", false},
      {"Folder", "is a directory, not a file", false},
      {"/dev/null", "is not a regular file", true},
      {"Pipe.Prf", "is not a regular file", true},
      {"Huge.Prf", "is too large for memory", true},
  };
  const bool windows = TSensorRunner::Prfcheck().Windows();
  if (!windows) {
    ASSERT_EQ(mkfifo((dir.Path() + "/Pipe.Prf").c_str(), 0600), 0);
    WriteSparseFile(dir.Path() + "/Huge.Prf", int64_t{4} << 30);
  }
  for (const Case& c : cases) {
    if (c.native_only && (windows || (c.path == "Huge.Prf" && AddressSpaceReserved()))) continue;
    SCOPED_TRACE(c.path);
    const TRunResult result =
        TSensorRunner::Prfcheck().Run(dir.Path(), {c.path}, 60, {}, TStdout::Pipe,
                                      c.path == "Huge.Prf" ? 128 : 0);
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 2);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_NE(result.Stderr.find("the profile " + c.path + " " + c.says), std::string::npos)
        << result.Stderr;
  }
}

// A report that goes nowhere is no success.
TEST_F(PrfcheckTest, StandardOutputClosed) {
  Profile("192.168.0.10", kEntries);
  const TRunResult result =
      TSensorRunner::Prfcheck().Run(dir.Path(), {"Plant1.Prf"}, 60, {}, TStdout::Closed);
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_NE(result.Stderr.find("the report could not be written"), std::string::npos)
      << result.Stderr;
}

TEST_F(PrfcheckTest, ConnectReadsEveryEntry) {
  Controller(kMemory);
  const TRunResult result = Check({"Plant1.Prf", "--connect"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stdout;
  ExpectInOrder(
      result.Stdout,
      {"No findings", "Connecting to " + sim->Address() + ", rack 0, slot 2",
       "Connected. PDU: requested 480, negotiated 240\n", "Controller clock: 18.01.22 08:05\n",
       "  line 9: EX0.1: bytes 45 = 0 State\n", "  line 7: MW10: bytes 01 2C = 300 rpm\n",
       "  line 8: DB10.DBD4: bytes 41 AA 66 66 = 21.299 bar\n", "Every entry gives its channel."});
}

TEST_F(PrfcheckTest, ConnectWithMissingDataBlock) {
  Controller(std::string(kMemory) + "db 10 missing\n");
  const TRunResult result = Check({"Plant1.Prf", "--connect"});
  EXPECT_EQ(result.ExitCode, 1);
  ExpectInOrder(result.Stdout,
                {"  line 9: EX0.1: bytes 45 = 0 State\n", "  line 7: MW10: bytes 01 2C = 300 rpm\n",
                 "  line 8: DB10.DBD4: error: CPU : Object does not exist - check the data block "
                 "number\n",
                 "1 of 3 entries give no channel"});
}

TEST_F(PrfcheckTest, ConnectWithPutGetAccessOff) {
  Controller(std::string(kMemory) + "access_denied\n");
  const TRunResult result = Check({"Plant1.Prf", "--connect"});
  EXPECT_EQ(result.ExitCode, 1);
  const std::string denied =
      ": error: CPU : Access denied - allow PUT/GET access and use non-optimized blocks\n";
  ExpectInOrder(result.Stdout, {"  line 9: EX0.1" + denied, "  line 7: MW10" + denied,
                                "  line 8: DB10.DBD4" + denied, "3 of 3 entries give no channel"});
}

// A parameter line asked of the checker against the same line given to the sensor: the checker
// must list exactly the channels the sensor's document holds, in the same order.
class ParameterLineTest : public TPlantTest {
 protected:
  // Entries out of their read order; two hold "Pump", one of them in the data block.
  static constexpr const char* kLines =
      "* DB10.DBD4: Pressure Pump;bar;Real\r\n* MW10: Speed;rpm;Int\r\n* EX0.1: Burner on\r\n"
      "* MW2: Pump hours;h;Int\r\n* AB3: Valve\r\n";
  TRunResult Check(const TLines& keywords) {
    TLines args = {"Plant1.Prf"};
    args.insert(args.end(), keywords.begin(), keywords.end());
    TRunResult result = TSensorRunner::Prfcheck().Run(dir.Path(), args, 60);
    EXPECT_FALSE(result.TimedOut);
    std::erase(result.Stdout, '\r');
    return result;
  }
  // The channel names of the checker's parameter line section ("  N. name [unit] (line ...").
  static TLines CheckedChannels(const std::string& report) {
    static const std::regex kChannel("\n  [0-9]+\\. (.*?)( \\[[^\\]]*\\])? \\(line [0-9]+, [^)]*\\)");
    TLines names;
    const size_t section = report.find("Parameter line: ");
    if (section == std::string::npos) return {"<no parameter line section>"};
    for (std::sregex_iterator it(report.begin() + section, report.end(), kChannel), end; it != end;
         ++it) {
      names.push_back((*it)[1]);
    }
    return names;
  }
  // The channel names of the sensor's XML document.
  static TLines DocumentChannels(const std::string& document) {
    static const std::regex kChannel("<Channel>([^<]*)</Channel>");
    TLines names;
    for (std::sregex_iterator it(document.begin(), document.end(), kChannel), end; it != end; ++it) {
      names.push_back((*it)[1]);
    }
    return names;
  }
};

TEST_F(ParameterLineTest, ShowsTheChannelsOfTheSensorInItsOrder) {
  Plant("set M 10 01 2C\nset DB 10 4 41 AA 66 66\n", kLines);
  const TLines lines[] = {{"Scan=All"},
                          {" Merkers,", "Scan=All"},
                          {"Scan=Pump"},
                          {"Scan=Pump", " DBase,"},
                          {" Input,", "Profiler.Prf", "Scan=Burner"}};
  for (const TLines& keywords : lines) {
    TLines args = {"Plant1.Prf"};
    args.insert(args.end(), keywords.begin(), keywords.end());
    const std::string document = RunIn(TMode::Packed, args).Stdout;
    const TLines shown = DocumentChannels(document);
    ASSERT_FALSE(shown.empty()) << document;
    const TRunResult checked = Check(keywords);
    EXPECT_EQ(checked.ExitCode, 0) << checked.Stdout;
    EXPECT_EQ(CheckedChannels(checked.Stdout), shown) << checked.Stdout;
    EXPECT_NE(checked.Stdout.find("Channels in the order the sensor shows them: " +
                                  std::to_string(shown.size()) + "\n"),
              std::string::npos)
        << checked.Stdout;
  }
  // All five in read order: inputs, outputs, flags by address, data blocks.
  EXPECT_EQ(CheckedChannels(Check({"Scan=All"}).Stdout),
            (TLines{"E0.1: Burner on", "AB3: Valve", "MW2: Pump hours", "MW10: Speed",
                    "DB10.DBD4: Pressure Pump"}));
}

TEST_F(ParameterLineTest, WarnsWhenTheLineReadsNothingOrTooMuch) {
  std::string many;  // 51 entries with "Hot" in their line, and one without
  for (int i = 0; i < 51; ++i) many += "* MB" + std::to_string(i) + ": Hot " + std::to_string(i) + "\r\n";
  many += "* MW60: Cold\r\n";
  dir.Write("Plant1.Prf", Header("192.168.0.10") + kLines + many);
  const struct {
    TLines keywords;
    std::string warning;
  } cases[] = {
      {{"Profiler.Prf"}, "the line 'Plant1.Prf Profiler.Prf' has no Scan= keyword: the sensor reads "
                         "no entry and shows no channel."},
      {{"Scan=Nowhere"}, "no entry line passes 'Scan=Nowhere' with all areas: the sensor reads no "
                         "entry"},
      {{" Input,", "Scan=Pump"}, "no entry line passes 'Scan=Pump' with area keyword 'Input,'"},
      {{"Scan=Hot"}, "a scan with 'Scan=Hot' gives 51 channels, and the monitor shows at most 50"},
      {{"Scan=Cold", "a", "b", "c", "d"}, "it ignores 'd'."},
  };
  for (const auto& c : cases) {
    const TRunResult result = Check(c.keywords);
    EXPECT_EQ(result.ExitCode, 1) << result.Stdout;
    EXPECT_NE(result.Stdout.find(c.warning), std::string::npos) << result.Stdout;
  }
  // Without keywords there is no parameter line to judge.
  EXPECT_EQ(Check({}).Stdout.find("Parameter line"), std::string::npos);
}

TEST_F(ParameterLineTest, ConnectReadsTheEntriesOfTheLine) {
  Plant("set M 10 01 2C\n", kLines);
  const TRunResult result = Check({"Scan=Speed", "--connect"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stdout;
  ExpectInOrder(result.Stdout, {"  1. MW10: Speed [rpm] (line 8, MW10)\n",
                                "Entries of the parameter line read once, packed as the scan "
                                "reads them: 1\n",
                                "  line 8: MW10: bytes 01 2C = 300 rpm\n",
                                "Every entry gives its channel."});
}

}  // namespace
}  // namespace kelvarn::e2e
