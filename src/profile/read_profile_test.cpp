#include "profile/read_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "profile/keywords.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

constexpr char kPath[] = "C:\\Sensor\\Plant1.Prf";

class ReadProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.Os = &fake_;
    ctx_.ProfilePath = kPath;
    ctx_.ScanFilter = "All";
  }

  // Reads a profile of the given raw bytes.
  bool Read(const std::string& bytes) {
    fake_.Files[kPath] = bytes;
    return ReadProfile(ctx_);
  }

  // Reads a profile of the given lines, each ended with CR LF.
  bool ReadLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return Read(bytes);
  }

  // The stored entries; checks that all of them precede the empty slots.
  std::vector<std::string> Stored() {
    std::vector<std::string> entries;
    size_t i = 0;
    while (i < ctx_.Entries.size() && ctx_.Entries[i] != kEmptySlot)
      entries.push_back(ctx_.Entries[i++]);
    for (; i < ctx_.Entries.size(); ++i) EXPECT_EQ(ctx_.Entries[i], kEmptySlot) << "slot " << i;
    return entries;
  }

  testing::TFakePlatform fake_;
  TRunContext ctx_;
};

TEST_F(ReadProfileTest, WorkedExample) {
  ASSERT_TRUE(ReadLines({
      "IP-Addr....: 192.168.0.10",
      "SPS-ConTyp.: O",
      "* MW20: Speed;rpm;Int",
      "* DB10.DBD4: Level;m;Real",
      "* EB0: Inputs;;Int",
      "* E0.1: Switch;;Int",
      "* DB10.DBX0.1: Valve;;Int",
      "* MW100000020: Count;pcs;Int",
  }));
  EXPECT_EQ(ctx_.IpText, "192.168.0.10");
  EXPECT_EQ(ctx_.ConnType, 2);
  // The data-block bit is read and sorts by the byte that holds it.
  EXPECT_EQ(Stored(), (std::vector<std::string>{"EB0: Inputs;;Int", "MW100000020: Count;pcs;Int",
                                                "MW20: Speed;rpm;Int", "DB10.DBX0.1: Valve;;Int",
                                                "DB10.DBD4: Level;m;Real"}));
}

// Data-block bits sort with the other entries of their block by byte, whatever the bit, and keep
// to their block; entries of one byte sort by their text.
TEST_F(ReadProfileTest, DataBlockBitsSortByTheirByte) {
  ASSERT_TRUE(ReadLines({
      "* DB1.DBW100: w",
      "* DB1.DBX10.3: c",
      "* DB2.DBX0.0: e",
      "* DB1.DBB40: d",
      "* DB1.DBX10.0: b",
      "* DB1.DBB10: a",
      "* MX0.0: m",
  }));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"MX0.0: m", "DB1.DBB10: a", "DB1.DBX10.0: b",
                                                "DB1.DBX10.3: c", "DB1.DBB40: d", "DB1.DBW100: w",
                                                "DB2.DBX0.0: e"}));
}

TEST_F(ReadProfileTest, HeaderLinesSetTheirFields) {
  const std::string long_value(120, 'v');
  ASSERT_TRUE(ReadLines({
      "* MW2: before the headers",
      "IP-Addr....: 10.0.0.1 ",
      "SPS-Rack...: 0",
      "SPS-Slot...: 2",
      "SPS-Type...: S7-300",
      "SPS-Local..: 01.00",
      "SPS-Remote.: 03.02",
      "SPS-Profile: Plant \xE4 1",
      "Description: " + long_value,
      "SPS-Rack...: 1",
      "SPS-Slot...: ",
  }));
  EXPECT_EQ(ctx_.IpText, "10.0.0.1 ") << "values are not trimmed";
  EXPECT_EQ(ctx_.RackText, "1") << "the last line of a key wins";
  EXPECT_EQ(ctx_.SlotText, "") << "a key with nothing after it empties the field";
  EXPECT_EQ(ctx_.PlcType, "S7-300");
  EXPECT_EQ(ctx_.LocalTsapText, "01.00");
  EXPECT_EQ(ctx_.RemoteTsapText, "03.02");
  EXPECT_EQ(ctx_.ProfileName, "Plant \xE4 1");
  EXPECT_EQ(ctx_.Description, long_value.substr(0, 99));
  EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(ReadProfileTest, NearMissesAreNoHeaderLines) {
  ctx_.IpText = "unchanged";
  ASSERT_TRUE(ReadLines({
      "IP-Addr....:192.168.0.1",
      "ip-addr....: 192.168.0.2",
      " IP-Addr....: 192.168.0.3",
      "IP-Addr....",
      "IP-Addr...: 192.168.0.4",
  }));
  EXPECT_EQ(ctx_.IpText, "unchanged");
}

TEST_F(ReadProfileTest, ConnTypeFromTheFirstValueCharacter) {
  struct {
    std::vector<std::string> Lines;
    uint16_t Expected;
  } const cases[] = {
      {{"SPS-ConTyp.: P"}, 1}, {{"SPS-ConTyp.: O"}, 2},
      {{"SPS-ConTyp.: S"}, 3}, {{"SPS-ConTyp.: PG"}, 1},
      {{"SPS-ConTyp.: p"}, 0}, {{"SPS-ConTyp.: X"}, 0},
      {{"SPS-ConTyp.: "}, 0},  {{"SPS-ConTyp.:  P"}, 0},
      {{"* MW2: x"}, 1},       {{"SPS-ConTyp.: S", "SPS-ConTyp.: O"}, 2},
  };
  for (const auto& c : cases) {
    ctx_.ConnType = 1;
    ASSERT_TRUE(ReadLines(c.Lines));
    EXPECT_EQ(ctx_.ConnType, c.Expected) << c.Lines.back();
  }
}

TEST_F(ReadProfileTest, PlcTypeNormalisation) {
  struct {
    std::string Value;
    std::string Expected;
  } const cases[] = {
      {"S7 - 1200", "S7-1200"}, {"S7-1200", "S7-1200"}, {"S7 -1200", "S7 -1200"},
      {"S7 - ", "S7-"},         {"LOGO!", "LOGO!"},     {"s7 - 300", "s7 - 300"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ReadLines({"SPS-Type...: " + c.Value}));
    EXPECT_EQ(ctx_.PlcType, c.Expected) << c.Value;
  }
}

TEST(AcceptsEntryTest, EntryTests) {
  struct {
    std::string Line;
    std::string Scan;
    std::string Area;
    bool Expected;
  } const cases[] = {
      {"* MW20: Speed;rpm;Int", "All", "", true},
      {"* E0.1: Switch;;Int", "All", "", false},  // 4th character is a digit
      {"* EX0.1: Switch;;Int", "All", "", true},
      {"* M", "All", "", true},  // no 4th character to test
      {"* ", "All", "", false},
      {"* MW2: Name;DBX;Int", "All", "", false},
      // A data-block bit is accepted in exactly the form DBn.DBXb.i, bit 0 to 7; every other
      // line holding "DBX" is dropped.
      {"* DB10.DBX0.1: Valve", "All", "", true},
      {"* DB1.DBX10.7: V10.7;;x", "All", "D", true},
      {"* DB1.DBX10.7: V10.7", "V10", "", true},
      {"* DB1.DBX10.7: V10.7", "All", "M", false},
      {"* DB1.DBX10.7: DBX in the name too", "All", "", true},
      {"* DB1.DBX10.8: x", "All", "", false},
      {"* DB1.DBX10.07: x", "All", "", false},
      {"* DB1.DBX10: x", "All", "", false},
      {"* DB1.DBX10.3 : x", "All", "", false},
      {"* DB1.DBX.3: x", "All", "", false},
      {"* DB1.DBX10.3", "All", "", false},
      {"* DB.DBX10.3: x", "All", "", false},
      {"* DB1.dbx10.3: x", "All", "", true},  // no "DBX": an area-D entry of no known width
      {"* MX1.3: DBX", "All", "", false},
      {"* MW2: Temp;C", "Temp", "", true},
      {"* MW2: temp;C", "Temp", "", false},
      {"* MW2: x;C;Int", "Int", "", true},  // the filter may match the type
      {"* MW2: x", "", "", false},          // without a scan word nothing is read
      {"* MW2: x", "all", "", false},
      {"* MW2: x", "All", "D", false},
      {"* DW2: x", "All", "D", true},
      {"* DB1.DBW2: x", "All", "D", true},
      {"* DB1.DBW2: x", "All", "DB", false},
      {"* EB2: x", "All", "E", true},
      {"* EB2: x", "All", "e", false},
      {"*  MW2: x", "All", "", false},  // 3rd character a blank
      {"* mw2: x", "All", "", false},
      {"* XW2: x", "All", "", false},
      {" * MW2: x", "All", "", false},
      {"* DB10: Level", "All", "", false},  // no "." before the ":"
      {"* DB10: Level.x", "All", "", false},
      {"* DB10.DBW2 Level", "All", "", false},  // no ":" at all
      {"* DBA.DBW2: x", "All", "", false},      // 5th character not a digit
      {"* DB", "All", "", false},
      {"* DB10.DBW2: x", "All", "", true},
      {"* DB5.X: y", "All", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AcceptsEntry(c.Line, c.Scan, c.Area), c.Expected)
        << "'" << c.Line << "' scan '" << c.Scan << "' area '" << c.Area << "'";
  }
}

TEST(EntrySortKeyTest, AreaRankMainNumberBlockAddress) {
  struct {
    std::string Line;
    std::string Key;
  } const cases[] = {
      {"* MW20: Speed;rpm;Int",
       "30"
       "00000020"
       "00000000"},
      {"* DB10.DBD4: Level;m;Real",
       "40"
       "00000010"
       "00000004"},
      {"* EB0: Inputs;;Int",
       "10"
       "00000000"
       "00000000"},
      {"* MW100000020: Count;pcs;Int",
       "30"
       "00000020"
       "00000000"},
      {"* EX0.1: Switch",
       "10"
       "00000000"
       "00000000"},
      {"* AW123456789012: x",
       "20"
       "56789012"
       "00000000"},
      {"* DB1.DBW123456789: x",
       "40"
       "00000001"
       "23456789"},
      {"* DW7: x",
       "40"
       "00000007"
       "00000000"},
      {"* MW",
       "30"
       "00000000"
       "00000000"},  // no ":": empty address
      {"* MW3 no colon",
       "30"
       "00000000"
       "00000000"},
      {"* DB5.X: y",
       "40"
       "00000005"
       "0000B5.X"},  // no ".DB": from the 4th character
      {"* DB10.DBX4.3: Valve",
       "40"
       "00000010"
       "00000004"},  // a bit sorts by its byte
      {"* DB10.DBW4.3: x",
       "40"
       "00000010"
       "000004.3"},  // other data-block entries keep the text after the width letter
  };
  for (const auto& c : cases) EXPECT_EQ(EntrySortKey(c.Line), c.Key) << c.Line;
}

TEST_F(ReadProfileTest, EqualKeysSortByTextAndDuplicatesStay) {
  ASSERT_TRUE(ReadLines({
      "* MW2: b",
      "* MW2: a",
      "* MW0002: a",
      "* MW2: a",
      "* DB3.DBB1: x",
      "* DB2.DBB9: x",
      "* EW2: x",
      "* AW2: x",
  }));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"EW2: x", "AW2: x", "MW0002: a", "MW2: a", "MW2: a",
                                                "MW2: b", "DB2.DBB9: x", "DB3.DBB1: x"}));
}

TEST_F(ReadProfileTest, BytesAboveAsciiAndControlCharactersSortAsUnsignedCodes) {
  ASSERT_TRUE(
      ReadLines({"* MW2: \xE4pfel", "* MW2: z", "* MW2: \x01x", "* MW2: \xFF", "* MW2: \x7F"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"MW2: \x01x", "MW2: z", "MW2: \x7F",
                                                "MW2: \xE4pfel", "MW2: \xFF"}));
}

TEST_F(ReadProfileTest, LongLinesAreCut) {
  const std::string long_entry = "* MW2: " + std::string(143, 'n');  // 150 characters
  const std::string huge_entry = "* MW4: " + std::string(1500, 'h');
  ASSERT_TRUE(ReadLines({long_entry, huge_entry, "Description: " + std::string(1200, 'd')}));
  EXPECT_EQ(Stored(),
            (std::vector<std::string>{long_entry.substr(2, 99), huge_entry.substr(2, 99)}));
  EXPECT_EQ(ctx_.Description, std::string(99, 'd'));
}

TEST_F(ReadProfileTest, LineBreaksLfCrLfAndNoFinalBreak) {
  ASSERT_TRUE(Read("IP-Addr....: 1.2.3.4\r\nSPS-Rack...: 0\n* MW2: a;u\r\n\r\n* EB1: b;v"));
  EXPECT_EQ(ctx_.IpText, "1.2.3.4");
  EXPECT_EQ(ctx_.RackText, "0");
  EXPECT_EQ(Stored(), (std::vector<std::string>{"EB1: b;v", "MW2: a;u"}));
}

TEST_F(ReadProfileTest, AreaFilterKeepsOneArea) {
  ctx_.AreaFilter = "D";
  ASSERT_TRUE(ReadLines({"* MW2: m", "* DB1.DBW2: d", "* DW4: d", "* EB0: e"}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"DB1.DBW2: d", "DW4: d"}));
}

TEST_F(ReadProfileTest, NoAcceptedEntryLeavesEverySlotEmpty) {
  ctx_.ScanFilter = "";
  ctx_.Entries[5] = "left over";
  ASSERT_TRUE(ReadLines({"* MW2: m", "* EB0: e"}));
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ReadProfileTest, UnreadableOrMissingProfileIsReported) {
  ctx_.Entries[0] = "left over";
  ctx_.IpText = "kept";
  ctx_.ProfilePath = "C:\\Sensor\\None.Prf";
  EXPECT_FALSE(ReadProfile(ctx_));
  EXPECT_TRUE(Stored().empty());

  fake_.Unreadable.insert(kPath);
  ctx_.ProfilePath = kPath;
  EXPECT_FALSE(Read("IP-Addr....: 1.2.3.4\r\n* MW2: x\r\n"));
  EXPECT_EQ(ctx_.IpText, "kept");
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ReadProfileTest, EmptyProfileIsReadable) {
  EXPECT_TRUE(Read(""));
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(ctx_.ConnType, 1);
}

// n accepted lines for the addresses first + 0 .. first + n - 1.
std::vector<std::string> FlagWordLines(int n, int first) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("* MW" + std::to_string(first + i) + ": w");
  return lines;
}

TEST_F(ReadProfileTest, TableFullWithExactly1026Entries) {
  std::vector<std::string> lines = FlagWordLines(kEntrySlots, 1000);
  std::reverse(lines.begin(), lines.end());
  ASSERT_TRUE(ReadLines(lines));
  const std::vector<std::string> stored = Stored();
  ASSERT_EQ(stored.size(), 1026u);
  EXPECT_EQ(stored.front(), "MW1000: w");
  EXPECT_EQ(stored.back(), "MW2025: w");
}

TEST_F(ReadProfileTest, AcceptedEntriesBeyondTheTableAreDropped) {
  std::vector<std::string> lines = FlagWordLines(kEntrySlots, 1000);
  lines.push_back("* EB0: would sort first");
  lines.push_back("IP-Addr....: 10.1.1.1");  // the file is still read to its end
  ASSERT_TRUE(ReadLines(lines));
  const std::vector<std::string> stored = Stored();
  ASSERT_EQ(stored.size(), 1026u);
  EXPECT_EQ(stored.front(), "MW1000: w");
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "EB0: would sort first"), 0);
  EXPECT_EQ(ctx_.IpText, "10.1.1.1");
}

TEST_F(ReadProfileTest, FiveThousandEntryLines) {
  // Addresses in a scrambled order over all areas, some of them data blocks; every line is
  // accepted, so only the first 1026 of the file survive.
  struct TExpected {
    int Rank;
    int Main;
    int Block;
    std::string Text;
  };
  std::vector<std::string> lines;
  std::vector<TExpected> survivors;
  for (int i = 0; i < 5000; ++i) {
    const int address = (i * 7919) % 5000;
    std::string text;
    TExpected expected;
    if (i % 5 == 0) {
      text = "DB" + std::to_string(address % 50 + 1) + ".DBW" + std::to_string(address) + ": d";
      expected = {4, address % 50 + 1, address, text};
    } else {
      const char area = "EAM"[i % 3];
      text = std::string(1, area) + "W" + std::to_string(address) + ": " + std::to_string(i);
      expected = {area == 'E' ? 1 : area == 'A' ? 2 : 3, address, 0, text};
    }
    lines.push_back("* " + text);
    if (i < kEntrySlots) survivors.push_back(expected);
  }
  std::sort(survivors.begin(), survivors.end(), [](const TExpected& a, const TExpected& b) {
    return std::tie(a.Rank, a.Main, a.Block, a.Text) < std::tie(b.Rank, b.Main, b.Block, b.Text);
  });
  ASSERT_TRUE(ReadLines(lines));
  const std::vector<std::string> stored = Stored();
  ASSERT_EQ(stored.size(), survivors.size());
  for (size_t i = 0; i < stored.size(); ++i)
    ASSERT_EQ(stored[i], survivors[i].Text) << "slot " << i;
}

// Health entries are entries of their own form: they sort after every memory entry in the order
// written, pass the Scan= word as any entry does, and the keyword " Cpu," keeps them alone.
// Lines that begin "* CPU" without naming one stay dead text, as they were.
TEST_F(ReadProfileTest, HealthEntriesSortLastInTheOrderWritten) {
  ASSERT_TRUE(ReadLines({
      "* CPU.Program: Program expect=1A2B3C4D",
      "* MW20: Speed;rpm;Int",
      "* CPU.State: Controller state",
      "* CPU.Bogus: not an entry",
      "* CPU.State no colon",
      "* CPUState: x",
      "* DB10.DBD4: Level;m;Real",
      "* CPU.Clock: Clock offset;s warn=-60:60",
  }));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"MW20: Speed;rpm;Int", "DB10.DBD4: Level;m;Real",
                                                "CPU.Program: Program expect=1A2B3C4D",
                                                "CPU.State: Controller state",
                                                "CPU.Clock: Clock offset;s warn=-60:60"}));
}

TEST_F(ReadProfileTest, HealthEntriesUnderTheFilters) {
  const std::vector<std::string> lines = {"* MW2: m Plant", "* CPU.State: State Plant",
                                          "* CPU.Fault: Fault LEDs", "* DB1.DBW2: d"};
  struct {
    std::string Scan;
    std::string Area;
    std::vector<std::string> Expected;
  } const cases[] = {
      {"All", "CPU", {"CPU.State: State Plant", "CPU.Fault: Fault LEDs"}},
      {"Plant", "CPU", {"CPU.State: State Plant"}},
      {"Plant", "", {"MW2: m Plant", "CPU.State: State Plant"}},
      {"All", "M", {"MW2: m Plant"}},
  };
  for (const auto& c : cases) {
    ctx_.ScanFilter = c.Scan;
    ctx_.AreaFilter = c.Area;
    ASSERT_TRUE(ReadLines(lines));
    EXPECT_EQ(Stored(), c.Expected) << c.Scan << " " << c.Area;
  }
  ctx_.ScanFilter = "All";
  ctx_.AreaFilter = "CPU";
  ASSERT_TRUE(ReadLines({"* MW2: m"}));
  EXPECT_EQ(ctx_.NothingRead, TNothingRead::AreaLeavesNone);
}

TEST(ParseKeywordsTest, CpuKeywordSelectsTheHealthEntries) {
  EXPECT_EQ(ParseKeywords("Scan=All Cpu, x").AreaFilter, "CPU");
  EXPECT_EQ(ParseKeywords("Scan=All Merkers, Cpu, x").AreaFilter, "CPU");
  EXPECT_EQ(ParseKeywords("Scan=All Merkers, x").AreaFilter, "M");
  EXPECT_EQ(ParseKeywords("Scan=All Cpu x").AreaFilter, "");
}

}  // namespace
}  // namespace kelvarn
