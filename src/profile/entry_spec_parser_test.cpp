#include "profile/entry_spec_parser.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

// Entries parsed in order: each row after the first sees what the rows before it carried.
TEST(EntrySpecParserTest, ParsesInEntryOrder) {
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
    const TEntrySpec entry = ParseEntrySpec(c.Slot, &carry);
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

TEST(EntrySpecParserTest, TableStopsAtTheFirstEmptySlotAndAfter1025) {
  TEntryTable table;
  ClearEntries(&table);
  table[0] = "MW2: a";
  table[1] = "MB1: b";
  EXPECT_EQ(ParseEntrySpecs(table).size(), 2u);
  for (std::string& slot : table) slot = "MB0: x";
  EXPECT_EQ(ParseEntrySpecs(table).size(), static_cast<size_t>(kEntriesRead));
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// Options (thresholds) follow the type word, or the unit when there is no type field, or the name
// when there is no ";" at all, each after a blank; they are never part of the unit or the name.
TEST(EntrySpecParserTest, OptionsFollowTheTypeWordOrTheUnit) {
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
    const TEntrySpec spec = ParseEntrySpec(c.Slot, &carry);
    EXPECT_EQ(spec.ChannelName, c.Channel) << c.Slot;
    EXPECT_EQ(spec.Unit, c.Unit) << c.Slot;
    EXPECT_EQ(spec.Limits.Warn ? spec.Limits.Warn->Text : "", c.Warn) << c.Slot;
    EXPECT_EQ(spec.Limits.Crit ? spec.Limits.Crit->Text : "", c.Crit) << c.Slot;
    EXPECT_TRUE(spec.Limits.Malformed.empty()) << c.Slot;
    EXPECT_EQ(spec.NamePart, c.NamePart) << c.Slot;
  }
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// Scaling follows the same placement as the thresholds; what cannot be read is the entry's error.
TEST(EntrySpecParserTest, ScalingIsAnOption) {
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
    const TEntrySpec spec = ParseEntrySpec(c.Slot, &carry);
    EXPECT_EQ(spec.Unit, c.Unit) << c.Slot;
    EXPECT_EQ(spec.Scaling.has_value(), c.Scaled) << c.Slot;
    EXPECT_EQ(spec.ShapeError, c.Error) << c.Slot;
    if (c.Error != TReadingError::None) {
      EXPECT_NE(spec.ShapeErrorText.find("is no scaling"), std::string::npos)
          << spec.ShapeErrorText;
    }
  }
}

}  // namespace
}  // namespace kelvarn
