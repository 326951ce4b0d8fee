#include "profile/entry_parser.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

// Entries parsed in order: each row after the first sees what the rows before it carried.
TEST(EntryParserTest, ParsesInEntryOrder) {
  struct TCase {
    std::string Slot;
    std::string EntryText;
    std::string AreaCode;
    int32_t DbNumber;
    int32_t Start;
    int32_t BitNumber;
    TEntryWidth Width;
    int32_t Bytes;
    bool Valid;
  } const cases[] = {
      {"EB0: In;;Int", "EB0: In;;Int", "EB", -1, 0, 0, TEntryWidth::Byte, 1, true},
      // An area-D entry before any data block reads block 0.
      {"DW6: x", "DW6: x", "DW", 0, 6, 0, TEntryWidth::Word, 2, true},
      {"EX2.7: Door", "EX2.7: Door", "EX", -1, 2, 7, TEntryWidth::Bit, 1, true},
      {"AW4: b", "AW4: b", "AW", -1, 4, 7, TEntryWidth::Word, 2, true},
      // Without a "." the bit number of the entry before stays.
      {"MX3: Pump", "MX3: Pump", "MX", -1, 3, 7, TEntryWidth::Bit, 1, true},
      {"MD100", "MD100", "MD", -1, 0, 7, TEntryWidth::DoubleWord, 0, false},
      {"MW: no address", "MW: no address", "MW", -1, 0, 7, TEntryWidth::Word, 2, false},
      {"MB1x: x", "MB1x: x", "MB", -1, 0, 7, TEntryWidth::Byte, 1, false},
      {"DB10.DBD4: Level;m;Real", "DD4: Level;m;Real", "DD", 10, 4, 7, TEntryWidth::DoubleWord, 4,
       true},
      // The block of the last data-block entry carries to an area-D entry without one.
      {"DW8: y", "DW8: y", "DW", 10, 8, 7, TEntryWidth::Word, 2, true},
      {"DB5.DBB7: d", "DB7: d", "DB", 5, 7, 7, TEntryWidth::Byte, 1, true},
      {"DB5.DBX1.1: f", "DX1.1: f", "DX", 5, 1, 1, TEntryWidth::Bit, 1, true},
      {"DB99999999999.DBW2: big", "DW2: big", "DW", 5, 2, 1, TEntryWidth::Word, 2, false},
      {"MQ10: unknown width", "MQ10: unknown width", "MQ", -1, 10, 1, TEntryWidth::None, 0, true},
      {"MW-4: negative", "MW-4: negative", "MW", -1, -4, 1, TEntryWidth::Word, 2, true},
  };
  TAddressCarry carry;
  for (const TCase& c : cases) {
    const TParsedEntry entry = ParseEntry(c.Slot, &carry);
    EXPECT_EQ(entry.EntryText, c.EntryText) << c.Slot;
    EXPECT_EQ(entry.OriginalText, c.Slot);
    EXPECT_EQ(entry.AreaCode, c.AreaCode) << c.Slot;
    EXPECT_EQ(entry.Area, c.AreaCode[0]) << c.Slot;
    EXPECT_EQ(entry.DbNumber, c.DbNumber) << c.Slot;
    EXPECT_EQ(entry.Start, c.Start) << c.Slot;
    EXPECT_EQ(entry.BitNumber, c.BitNumber) << c.Slot;
    EXPECT_EQ(entry.Width, c.Width) << c.Slot;
    EXPECT_EQ(entry.Valid, c.Valid) << c.Slot;
    if (c.Valid) {
      EXPECT_EQ(entry.Bytes, c.Bytes) << c.Slot;
    }
    EXPECT_EQ(entry.IsRead(), c.Valid && c.Bytes > 0) << c.Slot;
  }
}

TEST(EntryParserTest, TableStopsAtTheFirstEmptySlotAndAfter1025) {
  TEntryTable table;
  ClearEntries(&table);
  table[0] = "MW2: a";
  table[1] = "MB1: b";
  EXPECT_EQ(ParseEntries(table).size(), 2u);
  for (std::string& slot : table) slot = "MB0: x";
  EXPECT_EQ(ParseEntries(table).size(), static_cast<size_t>(kEntriesRead));
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// Options (thresholds) follow the type word, or the unit when there is no type field, or the name
// when there is no ";" at all, each after a blank; they are never part of the unit or the name.
TEST(EntryParserTest, OptionsFollowTheTypeWordOrTheUnit) {
  struct TCase {
    std::string Slot;
    std::string Channel;
    std::string Unit;
    std::string Warn;  // the range as written, empty for none
    std::string Crit;
    std::string NamePart;
  } const cases[] = {
      {"MW10: Speed;rpm;Int warn=80 crit=95", "MW10: Speed", "rpm", "80", "95", "MW10: Speed"},
      {"MW26: Level;cm warn=80", "MW26: Level", "cm", "80", "", "MW26: Level"},
      {"MW26: Level;deg C warn=80 crit=90:", "MW26: Level", "deg C", "80", "90:", "MW26: Level"},
      {"MW10: Speed warn=80", "MW10: Speed", "Int", "80", "", "MW10: Speed"},
      {"DB1.DBX8.2: Compressor fault;alarm crit=0:0", "DB1.DBX8.2: Compressor fault", "alarm", "",
       "0:0", "DB1.DBX8.2: Compressor fault"},
      // A bit has no type: a type word stays in its unit, the threshold does not.
      {"DB1.DBX8.2: Compressor fault;alarm;Int crit=0:0", "DB1.DBX8.2: Compressor fault",
       "alarm;Int", "", "0:0", "DB1.DBX8.2: Compressor fault"},
      {"DB5.DBX9.6: Door alarm crit=0", "DB5.DBX9.6: Door alarm", "State", "", "0",
       "DB5.DBX9.6: Door alarm"},
      // Units holding "=" stay as they are; so does a word that only begins like a key.
      {"MW10: x;a=b", "MW10: x", "a=b", "", "", "MW10: x"},
      {"MW10: x;cm warnings=3", "MW10: x", "cm warnings=3", "", "", "MW10: x"},
      // With a type field, the options are its words; the unit field is taken as written.
      {"MW10: x;cm warn=80;Int", "MW10: x", "cm warn=80", "", "", "MW10: x"},
      {"MW10: x;cm;crit=90", "MW10: x", "cm", "", "90", "MW10: x"},
  };
  for (const TCase& c : cases) {
    TAddressCarry carry;
    const TParsedEntry parsed = ParseEntry(c.Slot, &carry);
    EXPECT_EQ(parsed.ChannelName, c.Channel) << c.Slot;
    EXPECT_EQ(parsed.Unit, c.Unit) << c.Slot;
    EXPECT_EQ(parsed.Limits.Warn ? parsed.Limits.Warn->Text : "", c.Warn) << c.Slot;
    EXPECT_EQ(parsed.Limits.Crit ? parsed.Limits.Crit->Text : "", c.Crit) << c.Slot;
    EXPECT_TRUE(parsed.Limits.Malformed.empty()) << c.Slot;
    EXPECT_EQ(parsed.NamePart, c.NamePart) << c.Slot;
  }
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// The words of the type field: where they count, what they win over, the bytes they read from the
// address's first byte, and the widths they need.
TEST(EntryParserTest, TypeFieldWordsAndTheBytesTheyRead) {
  struct TCase {
    std::string Slot;
    std::string Type;  // the type's name; "" for a bit
    int32_t Bytes;
    TReadingError Shape;
    std::string Unit;
  } const cases[] = {
      {"DB10.DBD8: Energy;kWh;LReal", "LReal", 8, TReadingError::None, "kWh"},
      {"MW40: Energy;kWh;LReal", "LReal", 8, TReadingError::None, "kWh"},
      {"DB10.DBB8: Strokes;;LInt", "LInt", 8, TReadingError::None, ""},
      {"MD0: n;;ULInt", "ULInt", 8, TReadingError::None, ""},
      {"MD0: n;;LWord", "LWord", 8, TReadingError::None, ""},
      {"MD0: t;s;LTime", "LTime", 8, TReadingError::None, "s"},
      {"MD0: t;s;DT", "DT", 8, TReadingError::None, "s"},
      {"MB0: t;s;DTL crit=60", "DTL", 12, TReadingError::None, "s"},
      {"MB0: r;;String", "String", 256, TReadingError::None, ""},
      {"MW0: r;;String[20]", "String", 22, TReadingError::None, ""},
      {"MD0: r;;String[1] warn=1", "String", 3, TReadingError::None, ""},
      {"MD0: r;;String[254]", "String", 256, TReadingError::None, ""},
      {"MD4: t;s;Time", "Time", 4, TReadingError::None, "s"},
      {"MD4: t;s;Tod", "Tod", 4, TReadingError::None, "s"},
      {"MW4: t;s;S5Time", "S5Time", 2, TReadingError::None, "s"},
      {"MW4: d;s;Date", "Date", 2, TReadingError::None, "s"},
      // The width the type needs: read, then reported.
      {"MW4: t;s;Time", "Time", 2, TReadingError::WrongWidth, "s"},
      {"MB4: t;s;Tod", "Tod", 1, TReadingError::WrongWidth, "s"},
      {"MD4: t;s;S5Time", "S5Time", 4, TReadingError::WrongWidth, "s"},
      {"MB4: d;s;Date", "Date", 1, TReadingError::WrongWidth, "s"},
      // A sized word written wrong reads the width's bytes and is reported.
      {"MB0: r;;String[0]", "String", 1, TReadingError::TypeLength, ""},
      {"MB0: r;;String[300]", "String", 1, TReadingError::TypeLength, ""},
      {"MB0: r;;String[255]", "String", 1, TReadingError::TypeLength, ""},
      {"MB0: r;;String[20", "String", 1, TReadingError::TypeLength, ""},
      {"MB0: r;;String[x]", "String", 1, TReadingError::TypeLength, ""},
      {"MB0: r;;String[]", "String", 1, TReadingError::TypeLength, ""},
      // They count only as the first word of the type field: a profile whose unit is such a word
      // reads as it always did.
      {"MD10: Runtime;Time", "Int", 4, TReadingError::None, "Time"},
      {"MD10: Runtime;DT", "Int", 4, TReadingError::None, "DT"},
      {"MD10: Runtime;Date;Int", "Int", 4, TReadingError::None, "Date"},
      {"MD10: x;s;Time;", "Int", 4, TReadingError::None, "s"},
      {"MD10: x;s; Time", "Int", 4, TReadingError::None, "s"},
      {"MD10: x;s;time", "Int", 4, TReadingError::None, "s"},
      {"MD10: x;s;Timer", "Int", 4, TReadingError::None, "s"},
      {"MD10: x;s;Real LReal", "Real", 4, TReadingError::None, "s"},
      {"MD10: x;s;Strings", "Int", 4, TReadingError::None, "s"},
      // They win over the words of old wherever those stand.
      {"MD10: x;Real ;Time", "Time", 4, TReadingError::None, "Real "},
      {"MD10: x;s;LReal ;Real", "LReal", 8, TReadingError::None, "s"},
      // A bit has no type.
      {"MX1.0: x;s;LReal", "", 1, TReadingError::None, "s;LReal"},
  };
  for (const TCase& c : cases) {
    TAddressCarry carry;
    const TParsedEntry parsed = ParseEntry(c.Slot, &carry);
    EXPECT_EQ(parsed.Type != nullptr ? std::string(parsed.Type->Name) : "", c.Type) << c.Slot;
    EXPECT_EQ(parsed.Bytes, c.Bytes) << c.Slot;
    EXPECT_EQ(parsed.ShapeError, c.Shape) << c.Slot;
    EXPECT_EQ(parsed.Unit, c.Unit) << c.Slot;
    EXPECT_TRUE(parsed.IsRead()) << c.Slot;
  }
  TAddressCarry carry;
  EXPECT_EQ(ParseEntry("MW4: t;s;Time", &carry).ShapeErrorText,
            "Time needs a double word (MW4: t)");
  EXPECT_EQ(ParseEntry("MD4: t;s;S5Time", &carry).ShapeErrorText, "S5Time needs a word (MD4: t)");
  EXPECT_EQ(ParseEntry("MB0: r;;String[300]", &carry).ShapeErrorText,
            "'String[300]' names no length of 1 to 254 characters: write the length the text is "
            "declared with, e.g. 'String[20]', or 'String' for 254 (MB0: r)");
  EXPECT_EQ(ParseEntry("MB0: r;;String[20", &carry).ShapeErrorText,
            "'String[20' has no ']' after its length: write the length in brackets right after "
            "String, e.g. 'String[20]' (MB0: r)");
}

// Counters (Z, also written C) and timers (T): numbered 0 to 65535, one element of two bytes,
// their type from their area, whatever type word follows.
TEST(EntryParserTest, CountersAndTimers) {
  struct TCase {
    std::string Slot;
    std::string AreaCode;
    char Area;
    int32_t Start;
    bool Valid;
    std::string Type;
    std::string Channel;
    std::string Unit;
  } const cases[] = {
      {"Z5: Parts made", "Z", 'Z', 5, true, "Counter", "Z5: Parts made", "Counter"},
      {"C5: Parts made;pcs", "C", 'Z', 5, true, "Counter", "C5: Parts made", "pcs"},
      {"T3: Dwell;s", "T", 'T', 3, true, "S5Time", "T3: Dwell", "s"},
      {"T3: Dwell;s;LReal", "T", 'T', 3, true, "S5Time", "T3: Dwell", "s"},
      {"Z0: first", "Z", 'Z', 0, true, "Counter", "Z0: first", "Counter"},
      {"T65535: last", "T", 'T', 65535, true, "S5Time", "T65535: last", "S5Time"},
      {"T65536: beyond", "T", 'T', 0, false, "S5Time", "", ""},
      {"Z-1: negative", "Z", 'Z', 0, false, "Counter", "", ""},
      {"Z5 x: blank", "Z", 'Z', 0, false, "Counter", "", ""},
      {"Z5.1: dot", "Z", 'Z', 0, false, "Counter", "", ""},
      {"Z5", "Z", 'Z', 0, false, "Counter", "", ""},
  };
  for (const TCase& c : cases) {
    TAddressCarry carry{7, 3};
    const TParsedEntry parsed = ParseEntry(c.Slot, &carry);
    EXPECT_EQ(parsed.AreaCode, c.AreaCode) << c.Slot;
    EXPECT_EQ(parsed.Area, c.Area) << c.Slot;
    EXPECT_EQ(parsed.Valid, c.Valid) << c.Slot;
    EXPECT_EQ(parsed.Bytes, 2) << c.Slot;
    EXPECT_EQ(parsed.Items(), 1) << c.Slot;
    ASSERT_NE(parsed.Type, nullptr) << c.Slot;
    EXPECT_EQ(parsed.Type->Name, c.Type) << c.Slot;
    // Neither the carried data block nor the carried bit number changes.
    EXPECT_EQ(carry.DbNumber, 7) << c.Slot;
    EXPECT_EQ(carry.BitNumber, 3) << c.Slot;
    if (!c.Valid) continue;
    EXPECT_EQ(parsed.Start, c.Start) << c.Slot;
    EXPECT_EQ(parsed.ChannelName, c.Channel) << c.Slot;
    EXPECT_EQ(parsed.Unit, c.Unit) << c.Slot;
  }
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// Scaling follows the same placement as the thresholds; what cannot be read is the entry's error.
TEST(EntryParserTest, ScalingIsAnOption) {
  struct TCase {
    std::string Slot;
    std::string Unit;
    bool Scaled;
    TReadingError Error;
  } const cases[] = {
      {"DB20.DBW0: Tank level;%;Int span=0:27648:0:100", "%", true, TReadingError::None},
      {"DB20.DBW0: Tank level;% span=0:27648:0:100 warn=80", "%", true, TReadingError::None},
      {"MW4: Flow factor=0.1", "Int", true, TReadingError::None},
      {"MW4: Flow;l/s;Int span=0:27648:0", "l/s", false, TReadingError::BadScaling},
      {"MW4: Flow;l/s factor=abc", "l/s", false, TReadingError::BadScaling},
      // A word that only looks like a key stays in the unit.
      {"MW4: Flow;spanner=3", "spanner=3", false, TReadingError::None},
  };
  for (const TCase& c : cases) {
    TAddressCarry carry;
    const TParsedEntry parsed = ParseEntry(c.Slot, &carry);
    EXPECT_EQ(parsed.Unit, c.Unit) << c.Slot;
    EXPECT_EQ(parsed.Scaling.has_value(), c.Scaled) << c.Slot;
    EXPECT_EQ(parsed.ShapeError, c.Error) << c.Slot;
    if (c.Error != TReadingError::None) {
      EXPECT_NE(parsed.ShapeErrorText.find("is no scaling"), std::string::npos)
          << parsed.ShapeErrorText;
    }
  }
}

// A health entry reads no bytes: it names its row of the health table, its channel, its unit
// (the row's without one) and its options; expect= belongs to CPU.Program and needs the two
// checksums, and a wrong one is the entry's shape error.
TEST(EntryParserTest, HealthEntries) {
  struct {
    std::string Slot;
    std::string Word;
    std::string Name;
    std::string Unit;
    std::string Options;
    std::string Expect;
    TReadingError Shape;
  } const cases[] = {
      {"CPU.State: Controller state", "State", "CPU.State: Controller state", "State", "", "",
       TReadingError::None},
      {"CPU.Diag: Newest event;s crit=300:", "Diag", "CPU.Diag: Newest event", "s", "crit=300:", "",
       TReadingError::None},
      {"CPU.Clock: Offset;sec;x warn=-60:60", "Clock", "CPU.Clock: Offset", "sec", "warn=-60:60",
       "", TReadingError::None},
      {"CPU.Connections: In use warn=14", "Connections", "CPU.Connections: In use", "#", "warn=14",
       "", TReadingError::None},
      {"CPU.Program: Program expect=1a2B3c4D", "Program", "CPU.Program: Program", "State",
       "expect=1a2B3c4D", "1A2B3C4D", TReadingError::None},
      {"CPU.Program: Program expect=1A2B3C", "Program", "CPU.Program: Program", "State",
       "expect=1A2B3C", "", TReadingError::BadExpect},
      {"CPU.Program: Program expect=1A2B3C4G", "Program", "CPU.Program: Program", "State",
       "expect=1A2B3C4G", "", TReadingError::BadExpect},
      {"CPU.State: S expect=00000000", "State", "CPU.State: S", "State", "expect=00000000", "",
       TReadingError::BadExpect},
      {"CPU.Identity: Who", "Identity", "CPU.Identity: Who", "", "", "", TReadingError::None},
  };
  for (const auto& c : cases) {
    TAddressCarry carry{.DbNumber = 7, .BitNumber = 3};
    const TParsedEntry parsed = ParseEntry(c.Slot, &carry);
    ASSERT_TRUE(parsed.IsHealth()) << c.Slot;
    EXPECT_EQ(parsed.Health->Word, c.Word) << c.Slot;
    EXPECT_EQ(parsed.ChannelName, c.Name) << c.Slot;
    EXPECT_EQ(parsed.Unit, c.Unit) << c.Slot;
    EXPECT_EQ(parsed.Options, c.Options) << c.Slot;
    EXPECT_EQ(parsed.Expect, c.Expect) << c.Slot;
    EXPECT_EQ(parsed.ShapeError, c.Shape) << c.Slot;
    EXPECT_FALSE(parsed.IsRead()) << c.Slot;  // no bytes of memory: the scan plan leaves it out
    // The carry is for memory entries; a health entry between them changes nothing.
    EXPECT_EQ(carry.DbNumber, 7);
    EXPECT_EQ(carry.BitNumber, 3);
  }
  TAddressCarry carry;
  const TParsedEntry judged = ParseEntry("CPU.Diag: x warn=10 crit=20", &carry);
  EXPECT_TRUE(judged.Limits.Warn.has_value());
  EXPECT_TRUE(judged.Limits.Crit.has_value());
}

}  // namespace
}  // namespace kelvarn
