#include "prfcheck/profile_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvarn {
namespace {

using TLines = std::vector<std::string>;

// A profile the sensor reads without a problem. Line 8 is a comment line that the cases of the
// table replace with a faulty entry line.
const TLines kClean = {
    "IP-Addr....: 192.168.0.10",       // 1
    "SPS-Rack...: 0",                  // 2
    "SPS-Slot...: 2",                  // 3
    "SPS-Type...: S7-300",             // 4
    "SPS-ConTyp.: PG",                 // 5
    "SPS-Profile: Plant1",             // 6
    "Description: Boiler house",       // 7
    "; values of the boiler house",    // 8
    "* MW10: Speed;rpm;Int",           // 9
    "* DB10.DBD4: Pressure;bar;Real",  // 10
    "* EX0.1: Burner on",              // 11
    "* MD20: Counter;pcs;DInt",        // 12
};

using TFound = std::vector<std::pair<int, TFindingKind>>;

TFound Found(const TProfileCheck& check) {
  TFound found;
  for (const TFinding& finding : check.Findings) found.emplace_back(finding.Line, finding.Kind);
  return found;
}

std::string Texts(const TProfileCheck& check) {
  std::string texts;
  for (const TFinding& finding : check.Findings) texts += FormatFinding(finding) + "\n";
  return texts;
}

TEST(ProfileCheckTest, CleanProfileHasNoFindings) {
  const TProfileCheck check = CheckProfile(kClean, dlXml);
  EXPECT_TRUE(check.Findings.empty()) << Texts(check);
  const std::string report = FormatReport(check, "Plant1.Prf");
  // Read order: inputs, outputs, flags, data blocks, each by address.
  const char* rows[] = {
      "  line 11: EX0.1 - inputs, byte 0, bit 1 -> channel 'E0.1: Burner on', unit 'State'\n",
      "  line 9: MW10 - flags, byte 10, word, Int (0 to 65535, unsigned) -> channel 'MW10: "
      "Speed', unit 'rpm'\n",
      "  line 12: MD20 - flags, byte 20, double word, DInt (signed) -> channel 'MD20: Counter', "
      "unit 'pcs'\n",
      "  line 10: DB10.DBD4 - data block 10, byte 4, double word, Real -> channel 'DB10.DBD4: "
      "Pressure', unit 'bar'\n"};
  size_t at = 0;
  for (const char* row : rows) {
    const size_t found = report.find(row, at);
    ASSERT_NE(found, std::string::npos) << row << "\nin\n" << report;
    at = found;
  }
  EXPECT_NE(report.find("  SPS-Slot...: line 3: 2\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  SPS-ConTyp.: line 5: 1 (PG)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  Scan=All            4\n  Input, Scan=All     1\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("No findings"), std::string::npos);
}

// One fault each: the profile's line `line` replaced by `text`.
struct TFaultCase {
  const char* name;
  int line;
  std::string text;
  TFound expected;
};

TEST(ProfileCheckTest, OneFaultEach) {
  using K = TFindingKind;
  const TFaultCase cases[] = {
      {"no IP address", 1, "", {{0, K::MissingKey}}},
      {"blank after the slot", 3, "SPS-Slot...: 2 ", {{3, K::BlankInValue}}},
      {"blank after the address", 1, "IP-Addr....: 192.168.0.10 ", {{1, K::BlankInValue}}},
      {"rack not a number", 2, "SPS-Rack...: O", {{2, K::NotANumber}}},
      {"rack without value", 2, "SPS-Rack...: ", {{2, K::EmptyValue}}},
      {"one dot too many", 3, "SPS-Slot....: 2", {{3, K::KeyDots}}},
      {"one dot too few", 4, "SPS-Type..: S7-300", {{4, K::KeyDots}}},
      {"no blank after the colon", 3, "SPS-Slot...:2", {{3, K::KeyNoBlank}}},
      {"no colon", 3, "SPS-Slot... 2", {{3, K::KeyNoBlank}}},
      {"key in upper case", 2, "SPS-RACK...: 0", {{2, K::KeyCase}}},
      {"key indented", 1, "  IP-Addr....: 192.168.0.10", {{1, K::KeyIndented}}},
      {"key given twice", 8, "SPS-Slot...: 1", {{3, K::KeyRepeated}}},
      {"byte order mark",
       1,
       "\xEF\xBB\xBFIP-Addr....: 192.168.0.10",
       {{1, K::ByteOrderMark}, {0, K::MissingKey}}},
      {"UTF-8 letter",
       7,
       "Description: Kesselhaus S\xC3\xBC"
       "d",
       {{7, K::NotPlainAscii}}},
      {"control character", 8, "* MW12: Level\x0D;cm;Int", {{8, K::NotPlainAscii}}},
      {"LOGO without !", 4, "SPS-Type...: LOGO", {{4, K::LogoWithoutBang}}},
      {"LOGO! without TSAPs", 4, "SPS-Type...: LOGO!", {{4, K::BadTsap}, {4, K::BadTsap}}},
      {"connection type in lower case", 5, "SPS-ConTyp.: pg", {{5, K::UnknownConnType}}},
      {"connection type as a number", 5, "SPS-ConTyp.: 1", {{5, K::UnknownConnType}}},
      {"blank in the address", 8, "* MW 12: Level;cm;Int", {{8, K::InvalidAddress}}},
      {"no colon after the address", 8, "* MW12 Level;cm;Int", {{8, K::InvalidAddress}}},
      {"no blank after the star", 8, "*MW12: Level;cm;Int", {{8, K::StarNoBlank}}},
      {"blanks ahead of the star", 8, "  * MW12: Level;cm;Int", {{8, K::EntryIndented}}},
      {"entry without star", 8, "MW12: Level;cm;Int", {{8, K::EntryNoStar}}},
      {"data-block bit beyond 7", 8, "* DB3.DBX1.8: Valve", {{8, K::DataBlockBit}}},
      {"data-block bit without bit", 8, "* DB3.DBX1: Valve", {{8, K::DataBlockBit}}},
      {"data-block bit with a blank", 8, "* DB3.DBX1.2 : Valve", {{8, K::DataBlockBit}}},
      {"data-block bit misformed", 8, "* DB3.DBX.2: Valve", {{8, K::DataBlockBit}}},
      {"data-block bit with a type", 8, "* DB3.DBX1.2: Valve;;Int", {{8, K::TypeIgnored}}},
      {"DBX in the name", 8, "* MW12: DBX valve", {{8, K::DataBlockBit}}},
      {"no width letter", 8, "* E0.2: Switch", {{8, K::NoWidthLetter}}},
      {"English area letter", 8, "* IX0.2: Switch", {{8, K::AreaLetter}}},
      {"lower-case area letter", 8, "* mw12: Level", {{8, K::AreaLetter}}},
      {"data block without address", 8, "* DB10: Level", {{8, K::DataBlockDot}}},
      {"data block without number", 8, "* DBW4: Level", {{8, K::DataBlockNumber}}},
      {"unknown area code", 8, "* MQ12: Level", {{8, K::UnknownAreaCode}}},
      {"data-block area without block", 8, "* DW12: Level", {{8, K::NoDataBlock}}},
      {"bit beyond 7", 8, "* MX12.8: Lamp", {{8, K::BitNumber}}},
      {"bit without bit number", 8, "* AX4: Lamp", {{8, K::BitNumber}}},
      {"type word in lower case", 8, "* MD24: Flow;l/s;real", {{8, K::UnknownType}}},
      {"misspelt type word", 8, "* MD24: Flow;l/s;Float", {{8, K::UnknownType}}},
      {"word typed Real", 8, "* MW12: Flow;l/s;Real", {{8, K::WrongWidth}}},
      {"type word in the unit field", 8, "* MW12: Flow;Bcd;l/s", {{8, K::TypeInUnit}}},
      {"byte typed Real", 8, "* MB12: Level;cm;Real", {{8, K::TypeIgnored}}},
      {"word typed DInt", 8, "* MW12: Level;cm;DInt", {{8, K::TypeIgnored}}},
      {"type word signed in lower case", 8, "* MW12: Temp;C;signed", {{8, K::UnknownType}}},
      {"Signed overruled by Bcd", 8, "* MW12: Temp;Bcd x;Signed", {{8, K::TypeIgnored}}},
      {"bit with a type", 8, "* MX12.1: Lamp;State;Int", {{8, K::TypeIgnored}}},
      {"type word overruled", 8, "* MD24: Counter;Bcd pulses;DInt", {{8, K::TypeIgnored}}},
      // An "@" range has no channel-limit form in the XML dialect.
      {"thresholds after the type",
       8,
       "* MD24: Flow;l/s;Real warn=10:20 crit=@~:0",
       {{8, K::InsideRange}}},
      {"thresholds without a type", 8, "* MW12: Level;cm;crit=90", {}},
      {"threshold that is no range", 8, "* MD24: Flow;l/s;Real warn=high", {{8, K::BadThreshold}}},
      {"start above the end", 8, "* MD24: Flow;;DInt crit=20:10 warn=5", {{8, K::BadThreshold}}},
      {"span of three numbers", 8, "* MW24: Level;%;Int span=0:27648:0", {{8, K::BadScaling}}},
      {"scaling after the unit", 8, "* MW24: Level;% span=0:27648:0:100", {}},
      {"scaling without a type", 8, "* MW24: Level;cm;factor=2", {}},
      {"scaling of a counter", 8, "* Z5: Parts;pcs;offset=100", {}},
      // The forms of the type field, counters and timers.
      {"types of their own width", 8, "* DB10.DBD8: Energy;kWh;LReal", {}},
      {"a text", 8, "* DB10.DBB8: Recipe;;String[20]", {{8, K::TextNoChannel}}},
      {"a text with a threshold",
       8,
       "* DB10.DBB8: Recipe;;String[20] warn=1",
       {{8, K::ThresholdOnText}, {8, K::TextNoChannel}}},
      {"text length 0", 8, "* DB10.DBB8: Recipe;;String[0]", {{8, K::TypeLength}}},
      {"text length 300", 8, "* DB10.DBB8: Recipe;;String[300]", {{8, K::TypeLength}}},
      {"text length without ]", 8, "* DB10.DBB8: Recipe;;String[20", {{8, K::TypeLength}}},
      {"word typed Time", 8, "* MW12: Run;s;Time", {{8, K::WrongWidth}}},
      {"double word typed S5Time", 8, "* MD12: Run;s;S5Time", {{8, K::WrongWidth}}},
      {"Time as the unit", 8, "* MD12: Runtime;Time", {{8, K::TypeInUnit}}},
      {"Time as the unit of a word", 8, "* MW12: Runtime;Time", {}},
      {"a type word meant", 8, "* MD12: Energy;kWh;double", {{8, K::UnknownType}}},
      {"counter and timer", 8, "* Z5: Parts made", {}},
      {"counter written C", 8, "* C5: Parts made;pcs warn=900", {}},
      {"counter number below 0", 8, "* Z-1: Parts", {{8, K::InvalidAddress}}},
      {"timer number above 65535", 8, "* T65536: Dwell;s", {{8, K::InvalidAddress}}},
      {"counter with a type", 8, "* Z5: Parts;pcs;Int", {{8, K::TypeIgnored}}},
      {"timer letter without number", 8, "* Tank: Level", {{8, K::ElementNumber}}},
  };
  for (const TFaultCase& c : cases) {
    TLines lines = kClean;
    lines[c.line - 1] = c.text;
    const TProfileCheck check = CheckProfile(lines, dlXml);
    EXPECT_EQ(Found(check), c.expected) << c.name << "\n" << Texts(check);
    for (const TFinding& finding : check.Findings) {
      EXPECT_FALSE(finding.Text.empty()) << c.name;
    }
  }
}

// What the findings on the new forms tell: the width needed, the length's fix, the word meant,
// and where a text shows.
TEST(ProfileCheckTest, TypeFieldFormsAreExplained) {
  struct TCase {
    const char* Entry;
    std::optional<TDialect> Dialect;
    const char* Part;  // of the one finding's text
  } const cases[] = {
      {"* MW12: Run;s;Time", dlXml,
       "'MW12' is a word, and Time needs a double word: the sensor reports a read error for this "
       "entry on every scan. Write a double word (MD... or DBn.DBD...) or the type Int."},
      {"* DB1.DBD12: Run;s;S5Time", dlXml,
       "'DB1.DBD12' is a double word, and S5Time needs a word: the sensor reports a read error for "
       "this entry on every scan. Write a word (DW... or DBn.DBW...) or the type Int."},
      {"* DB10.DBB8: Recipe;;String[0]", dlXml,
       "'String[0]' names no length of 1 to 254 characters: write the length the text is declared "
       "with, e.g. 'String[20]', or 'String' for 254"},
      {"* MD12: Energy;kWh;double", dlXml, "Write 'LReal'."},
      {"* MD12: Runtime;Time", dlXml,
       "the sensor shows it as the unit and reads 'MD12' as DInt. Write 'MD12: Runtime;;Time'"},
      {"* DB10.DBB8: Recipe;;String[20]", dlContext,
       "'DB10.DBB8' is read as String[20], a text, and the installation's dialect shows only "
       "numbers"},
      {"* DB1.DBB0: Tag;;String[4] warn=1 crit=2", dlNagios,
       "'DB1.DBB0' is read as String[4], a text, which no warn= or crit= range can judge (a range "
       "judges numbers): the Nagios dialect reports this entry as UNKNOWN on every scan"},
      {"* Z-1: Parts", dlXml,
       "'Z-1' names no counter: its number is 0 to 65535, written right after the letter ('Z5')"},
      {"* Tank: Level", dlXml,
       "'Tank' is no counter or timer, which are written with their number right after the "
       "letter"},
      // A name with " (" in it stays out of the finding's sentence.
      {"* MW10: Temp (raw);cm;Int factor=abc", dlXml,
       "'factor=abc' is no scaling: write a plain decimal, e.g. factor=0.1. The sensor reports a "
       "read error for this entry on every scan."},
  };
  for (const TCase& c : cases) {
    TLines lines = kClean;
    lines[7] = c.Entry;
    const TProfileCheck check = CheckProfile(lines, c.Dialect);
    ASSERT_EQ(check.Findings.size(), 1u) << c.Entry << "\n" << Texts(check);
    EXPECT_NE(check.Findings[0].Text.find(c.Part), std::string::npos) << Texts(check);
  }
  // The Nagios dialect shows a text: no finding, and the row says where it shows.
  TLines lines = kClean;
  lines[7] = "* DB10.DBB8: Recipe;;String[20]";
  const TProfileCheck nagios = CheckProfile(lines, dlNagios);
  EXPECT_TRUE(nagios.Findings.empty()) << Texts(nagios);
  EXPECT_NE(FormatReport(nagios, "Plant1.Prf")
                .find("line 8: DB10.DBB8 - data block 10, byte 8, 22 bytes, String[20] (a text of "
                      "its current length, no number) -> channel 'DB10.DBB8: Recipe', unit '' (a "
                      "text: a long-text line in the Nagios dialect, no channel in the XML and "
                      "line dialects)"),
            std::string::npos)
      << FormatReport(nagios, "Plant1.Prf");
}

// The entry rows show the thresholds the Nagios dialect applies.
TEST(ProfileCheckTest, EntryRowShowsTheThresholds) {
  TLines lines = kClean;
  lines[9] = "* DB10.DBD4: Pressure;bar;Real warn=~:6.5 crit=8";
  const std::string report = FormatReport(CheckProfile(lines, dlNagios), "Plant1.Prf");
  EXPECT_NE(report.find("channel 'DB10.DBD4: Pressure', unit 'bar', warn=~:6.5, crit=8\n"),
            std::string::npos)
      << report;
  lines[9] = "* DB10.DBW4: Level;%;Int span=0:27648:0:100";
  const std::string scaled = FormatReport(CheckProfile(lines, dlNagios), "Plant1.Prf");
  EXPECT_NE(scaled.find("unit '%', scaled: value * 0.003616898148 + 0, a decimal\n"),
            std::string::npos)
      << scaled;
}

// A data-block bit the sensor drops: the finding says what is wrong with it and how to write it.
TEST(ProfileCheckTest, DroppedDataBlockBitsAreToldTheirRewrite) {
  struct TCase {
    const char* Entry;
    const char* Rewrite;
    bool BeyondSeven;
  } const cases[] = {
      {"* DB1.DBX0.01: Valve", "'DB1.DBX0.1'", false},
      {"* DB1.DBX4.007: Valve", "'DB1.DBX4.7'", false},
      {"* DB1.DBX0.9: Valve", "'DB1.DBX1.1'", true},
      {"* DB3.DBX1.12: Valve", "'DB3.DBX2.4'", true},
  };
  for (const TCase& c : cases) {
    TLines lines = kClean;
    lines[7] = c.Entry;
    const TProfileCheck check = CheckProfile(lines, dlXml);
    ASSERT_EQ(Found(check), (TFound{{8, TFindingKind::DataBlockBit}})) << c.Entry;
    const std::string& text = check.Findings[0].Text;
    EXPECT_NE(text.find(c.Rewrite), std::string::npos) << text;
    EXPECT_EQ(text.find("beyond 7") != std::string::npos, c.BeyondSeven) << text;
  }
}

// A bit with a type word and a threshold: the advice drops the type word and keeps the threshold,
// which after the unit now counts; the row shows how the sensor reads the threshold.
TEST(ProfileCheckTest, BitWithATypeKeepsItsThresholdInTheAdvice) {
  TLines lines = kClean;
  lines[7] = "* DB1.DBX8.2: Compressor fault;alarm;Int crit=0:0";
  const TProfileCheck check = CheckProfile(lines, dlNagios);
  ASSERT_EQ(Found(check), (TFound{{8, TFindingKind::TypeIgnored}}));
  EXPECT_NE(check.Findings[0].Text.find("'DB1.DBX8.2: Compressor fault;alarm crit=0:0'"),
            std::string::npos)
      << check.Findings[0].Text;
  lines[7] = "* DB1.DBX8.2: Compressor fault;alarm crit=0:0";
  const TProfileCheck fixed = CheckProfile(lines, dlNagios);
  EXPECT_TRUE(fixed.Findings.empty()) << Texts(fixed);
  EXPECT_NE(FormatReport(fixed, "Plant1.Prf")
                .find("channel 'DB1.DBX8.2: Compressor fault', unit 'alarm', crit=0:0\n"),
            std::string::npos);
}

// The dialect beside the profile decides what is worth saying: an "@" range and the note on
// changed limits for the XML dialect, the 8 KB of plugin output Nagios 4 keeps for Nagios.
TEST(ProfileCheckTest, WhatTheDialectTakes) {
  TLines lines = kClean;
  lines[7] = "* MW30: Level;cm;Int warn=@10:20 crit=90";
  const TProfileCheck xml = CheckProfile(lines, dlXml);
  EXPECT_EQ(Found(xml), (TFound{{8, TFindingKind::InsideRange}}));
  EXPECT_NE(FormatReport(xml, "p").find("after changing a range, delete the channel"),
            std::string::npos);
  const TProfileCheck nagios = CheckProfile(lines, dlNagios);
  EXPECT_TRUE(nagios.Findings.empty()) << Texts(nagios);
  EXPECT_EQ(FormatReport(nagios, "p").find("delete the channel"), std::string::npos);

  // 200 channels with long names pass the 8 KB that Nagios 4 keeps of a check's output.
  TLines many(kClean.begin(), kClean.begin() + 7);
  for (int i = 0; i < 200; ++i) {
    many.push_back("* MD" + std::to_string(4 * i) + ": Boiler house temperature sensor " +
                   std::to_string(i) + ";C;Real warn=80 crit=95");
  }
  const TProfileCheck big = CheckProfile(many, dlNagios);
  ASSERT_FALSE(big.Findings.empty());
  EXPECT_EQ(big.Findings[0].Kind, TFindingKind::TooManyChannels);
  EXPECT_NE(big.Findings[0].Text.find("Nagios 4 keeps 8192"), std::string::npos)
      << big.Findings[0].Text;
  // The same channels at half the number fit.
  many.resize(7 + 100);
  EXPECT_TRUE(CheckProfile(many, dlNagios).Findings.empty());
}

TEST(ProfileCheckTest, FindingsNameTheirLineInTheReport) {
  TLines lines = kClean;
  lines[2] = "SPS-Slot...: 2 ";
  lines[7] = "* DB3.DBX1.12: Valve";
  const std::string report = FormatReport(CheckProfile(lines, dlXml), "Plant1.Prf");
  EXPECT_NE(report.find("Findings: 2\n  line 3: a blank (or tab) stands after the value '2 ': "
                        "the sensor stops with Error 1007"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  line 8: the sensor drops this line: 'DB3.DBX1.12' names a bit beyond "
                        "7; a data-block bit is written DBn.DBXb.i (data block n, byte b, bit i "
                        "of 0 to 7) and reads 0 or 1. Counted on from the byte it is "
                        "'DB3.DBX2.4'.\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("The sensor stops with Error 1007"), std::string::npos);
}

// The data-block bit and the type words Signed and Unsigned: each row says what is read and the
// values it can show; a malformed data-block bit is told how to write it.
TEST(ProfileCheckTest, ExplainsBitsOfDataBlocksAndSignedness) {
  TLines lines(kClean.begin(), kClean.begin() + 8);
  for (const char* entry :
       {"* DB1.DBX10.3: Alarm", "* DB1.DBW20: Temp;0.1 C;Signed", "* MB4: Trim;%;Signed",
        "* MD8: Energy;Wh;Unsigned", "* MW6: Count;pcs;Unsigned", "* DB1.DBX10: Lamp",
        "* DB1.DBX10.3 : Horn", "* DB1.DBX10.3 Siren", "* MW12: DBX", "* DB2.DBX0.1",
        "* MD12: Level;cm;Signed"}) {
    lines.push_back(entry);
  }
  const TProfileCheck check = CheckProfile(lines, dlXml);
  const std::string report = FormatReport(check, "Plant1.Prf");
  for (const char* part : {
           "  line 11: MB4 - flags, byte 4, byte, Signed (-128 to 127) -> channel 'MB4: Trim'",
           "  line 13: MW6 - flags, byte 6, word, Unsigned (0 to 65535, as Int) -> channel",
           "  line 12: MD8 - flags, byte 8, double word, Unsigned (0 to 4294967295) -> channel",
           "  line 19: MD12 - flags, byte 12, double word, Signed (-2147483648 to 2147483647, as "
           "DInt)",
           "  line 18: the sensor drops this line: no ':' follows the address 'DB2.DBX0.1'; a "
           "data-block bit is written",
           "write '* DB2.DBX0.1: Name'.",
           "  line 9: DB1.DBX10.3 - data block 1, byte 10, bit 3 (0 or 1, of the byte DB1.DBB10) "
           "-> channel 'DB1.DBX10.3: Alarm', unit 'State'",
           "  line 10: DB1.DBW20 - data block 1, byte 20, word, Signed (-32768 to 32767) -> "
           "channel 'DB1.DBW20: Temp', unit '0.1 C'",
           "  line 14: the sensor drops this line: 'DB1.DBX10' names no bit; a data-block bit is "
           "written DBn.DBXb.i (data block n, byte b, bit i of 0 to 7) and reads 0 or 1, e.g. "
           "'DB1.DBX10.0'.",
           "  line 15: the sensor drops this line: a blank stands in the address 'DB1.DBX10.3 "
           "'; a data-block bit is written",
           "and reads 0 or 1: write '* DB1.DBX10.3: Horn'.",
           "  line 16: the sensor drops this line: a data-block bit is written DBn.DBXb.i (data "
           "block n, byte b, bit i of 0 to 7) and reads 0 or 1, e.g. 'DB1.DBX10.3', with no "
           "blank before the ':'.",
           "  line 17: the sensor drops this line: the text 'DBX' in the name or unit makes the "
           "sensor drop the whole line: rename it.",
       }) {
    EXPECT_NE(report.find(part), std::string::npos) << part << "\nin\n" << report;
  }
  EXPECT_EQ(Found(check), TFound({{14, TFindingKind::DataBlockBit},
                                  {15, TFindingKind::DataBlockBit},
                                  {16, TFindingKind::DataBlockBit},
                                  {17, TFindingKind::DataBlockBit},
                                  {18, TFindingKind::DataBlockBit}}))
      << Texts(check);
}

TEST(ProfileCheckTest, ProfileSavedAsUtf16) {
  const TProfileCheck check = CheckProfile({std::string("\xFF\xFEI\0P\0", 6)}, dlXml);
  ASSERT_FALSE(check.Findings.empty());
  EXPECT_EQ(check.Findings[0].Line, 1);
  EXPECT_EQ(check.Findings[0].Kind, TFindingKind::WideEncoding);
}

TEST(ProfileCheckTest, NoEntryAccepted) {
  TLines lines(kClean.begin(), kClean.begin() + 8);
  lines.push_back("; * MW10 would be an entry");
  EXPECT_EQ(Found(CheckProfile(lines, dlXml)), TFound({{0, TFindingKind::NoEntries}}));
}

// `count` flag words MW0, MW2, ... after the header.
TLines ProfileOfFlagWords(int count) {
  TLines lines(kClean.begin(), kClean.begin() + 7);
  for (int i = 0; i < count; ++i) {
    lines.push_back("* MW" + std::to_string(2 * i) + ": Value " + std::to_string(i) + ";;Int");
  }
  return lines;
}

TEST(ProfileCheckTest, EntriesBeyondTheTable) {
  // 1028 accepted lines: the last two do not fit the 1026 slots; of the 1026 kept, the one last
  // in read order (MW2050, line 8 + 1025) is not read.
  const TProfileCheck check = CheckProfile(ProfileOfFlagWords(1028), dlContext);
  EXPECT_EQ(Found(check), TFound({{1033, TFindingKind::EntryNotRead},
                                  {1034, TFindingKind::EntryDropped},
                                  {1035, TFindingKind::EntryDropped}}))
      << Texts(check);
  EXPECT_EQ(check.Entries.size(), 1025u);
  EXPECT_EQ(check.Entries.back().Line, 1032);
}

TEST(ProfileCheckTest, ChannelLimitsOfTheDialect) {
  struct TCase {
    int entries;
    std::optional<TDialect> dialect;
    size_t findings;  // one per scan over the limit: Scan=All and "Merkers, Scan=All"
  } cases[] = {
      {50, dlXml, 0},       {51, dlXml, 2},       {51, std::nullopt, 2}, {51, dlContext, 0},
      {10, dlStatistic, 0}, {11, dlStatistic, 2}, {11, dlXml, 0},
  };
  for (const TCase& c : cases) {
    const TProfileCheck check = CheckProfile(ProfileOfFlagWords(c.entries), c.dialect);
    EXPECT_EQ(check.Findings.size(), c.findings) << c.entries << "\n" << Texts(check);
    for (const TFinding& finding : check.Findings) {
      EXPECT_EQ(finding.Kind, TFindingKind::TooManyChannels);
    }
  }
}

// Health entries are explained by the lists they read; an expect= that cannot be read is a
// finding, a good one none.
TEST(ProfileCheckTest, HealthEntriesAreExplained) {
  TLines lines = kClean;
  lines.push_back("* CPU.State: Controller state");      // 13
  lines.push_back("* CPU.Program: Program expect=12");   // 14
  lines.push_back("* CPU.Clock: Offset;s warn=-60:60");  // 15
  const TProfileCheck check = CheckProfile(lines, dlXml);
  EXPECT_EQ(Found(check), (TFound{{14, TFindingKind::BadExpect}})) << Texts(check);
  const std::string report = FormatReport(check, "Plant1.Prf");
  EXPECT_NE(report.find("  line 13: CPU.State - the controller's own State, from its system "
                        "status list(s) 0x0424 -> channel 'CPU.State: Controller state', unit "
                        "'State'\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  line 15: CPU.Clock - the controller's own Clock, from the clock read "
                        "at the scan's start -> channel 'CPU.Clock: Offset', unit 's'\n"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace kelvarn
