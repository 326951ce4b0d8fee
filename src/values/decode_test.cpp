#include "values/decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "profile/entry_parser.h"
#include "values/channel.h"

namespace kelvarn {
namespace {

// What an entry that was read gives: its channel, or the reason it gives none.
struct TDecoded {
  std::string Error;
  std::string Name;
  std::string Value;
  std::string Unit;
  std::string Number;
  bool Decimal = false;
  TThresholds Limits;
};

// The entry of a table slot whose text, after the data-block rewrite, is `entry_text` with the
// area code `area_code` (a data-block code names block `db_number`), parsed as the run parses it.
TParsedEntry Entry(const std::string& entry_text, const std::string& area_code, int32_t db_number) {
  TAddressCarry carry;
  const bool data_block = !area_code.empty() && area_code[0] == 'D';
  const std::string slot =
      data_block ? "DB" + std::to_string(db_number) + ".DB" + entry_text.substr(1) : entry_text;
  return ParseEntry(slot, &carry);
}

TDecoded Decode(const std::string& entry_text, const std::string& area_code, int32_t db_number,
                const std::vector<uint8_t>& bytes) {
  const TParsedEntry entry = Entry(entry_text, area_code, db_number);
  EXPECT_EQ(entry.AreaCode, area_code) << entry_text;
  // Exactly the bytes of the entry: decoding never reads beyond them.
  const TReading reading = DecodeReading(entry, bytes, TDecodeContext());
  TDecoded decoded;
  if (!reading.HasValue()) {
    decoded.Error = entry.ShapeErrorText;
    return decoded;
  }
  const TChannel channel = MakeChannel(entry, reading);
  decoded.Name = channel.Name;
  decoded.Value = channel.Value;
  decoded.Unit = channel.Unit;
  decoded.Number = channel.Number;
  decoded.Decimal = channel.Decimal;
  decoded.Limits = channel.Limits;
  return decoded;
}

enum class TKind { Whole, Decimal };

struct TDecodeCase {
  std::string EntryText;
  std::string AreaCode;
  int32_t DbNumber;
  std::vector<uint8_t> Bytes;
  std::string Name;
  std::string Value;
  std::string Unit;
  TKind Kind = TKind::Whole;
};

TDecoded Decode(const TDecodeCase& c) {
  return Decode(c.EntryText, c.AreaCode, c.DbNumber, c.Bytes);
}

void ExpectChannels(const std::vector<TDecodeCase>& cases) {
  for (const TDecodeCase& c : cases) {
    const TDecoded channel = Decode(c);
    EXPECT_EQ(channel.Error, "") << c.EntryText;
    EXPECT_EQ(channel.Name, c.Name) << c.EntryText;
    EXPECT_EQ(channel.Value, c.Value) << c.EntryText;
    EXPECT_EQ(channel.Unit, c.Unit) << c.EntryText;
    EXPECT_EQ(channel.Decimal, c.Kind == TKind::Decimal) << c.EntryText;
  }
}

TEST(DecodeChannelTest, WorkedExamples) {
  ExpectChannels({
      {"MB5: Level;cm", "MB", -1, {0x2A}, "MB5: Level", "42", "cm"},
      {"EW4: Counter;pcs;Bcd", "EW", -1, {0x12, 0x34}, "EW4: Counter", "1234", "pcs"},
      {"DD4: Pressure;bar;Real",
       "DD",
       10,
       {0x41, 0xAA, 0x66, 0x66},
       "DB10.DBD4: Pressure",
       "21.299",
       "bar",
       TKind::Decimal},
      {"MW10: Speed", "MW", -1, {0x01, 0x2C}, "MW10: Speed", "300", "Int"},
  });
}

TEST(DecodeChannelTest, IntegerValues) {
  ExpectChannels({
      {"EB0", "EB", -1, {0xFF}, "EB0", "255", "Int"},
      {"AW2", "AW", -1, {0xFF, 0xFF}, "AW2", "65535", "Int"},
      {"MW2: x;u;DInt", "MW", -1, {0x80, 0x00}, "MW2: x", "32768", "u"},
      {"MD4", "MD", -1, {0xFF, 0xFF, 0xFF, 0xFF}, "MD4", "-1", "DInt"},
      {"MD4", "MD", -1, {0xFF, 0xFF, 0xFF, 0xFE}, "MD4", "-2", "DInt"},
      {"ED4", "ED", -1, {0x80, 0x00, 0x00, 0x00}, "ED4", "-2147483648", "DInt"},
      {"AD4", "AD", -1, {0x7F, 0xFF, 0xFF, 0xFF}, "AD4", "2147483647", "DInt"},
      {"MD8: x;u;Int", "MD", -1, {0x00, 0x01, 0x00, 0x00}, "MD8: x", "65536", "u"},
      {"DB3: Fill;%", "DB", 7, {0x07}, "DB7.DBB3: Fill", "7", "%"},
  });
}

TEST(DecodeChannelTest, BcdValues) {
  ExpectChannels({
      {"MB1: x;;Bcd", "MB", -1, {0x99}, "MB1: x", "99", ""},
      {"MB1: x;;Bcd", "MB", -1, {0x9A}, "MB1: x", "-1", ""},
      {"MB1: x;;Bcd", "MB", -1, {0x00}, "MB1: x", "0", ""},
      {"MW2: x;;Bcd", "MW", -1, {0x00, 0x42}, "MW2: x", "42", ""},
      {"MW2: x;;Bcd", "MW", -1, {0xA0, 0x00}, "MW2: x", "-1", ""},
      {"MD4: x;;Bcd", "MD", -1, {0x12, 0x34, 0x56, 0x78}, "MD4: x", "12345678", ""},
      {"MD4: x;;Bcd", "MD", -1, {0x99, 0x99, 0x99, 0x99}, "MD4: x", "99999999", ""},
      {"MD4: x;;Bcd", "MD", -1, {0x12, 0x34, 0x56, 0x7F}, "MD4: x", "-1", ""},
  });
}

TEST(DecodeChannelTest, TypeKeywords) {
  const std::vector<uint8_t> one = {0x3F, 0x80, 0x00, 0x00};
  ExpectChannels({
      {"MB1: x;u;Real", "MB", -1, {0x41}, "MB1: x", "65", "u"},  // a byte is never Real
      {"MB1: x;u;DInt", "MB", -1, {0x12}, "MB1: x", "18", "u"},
      {"MD4: x;;Real ;Bcd", "MD", -1, one, "MD4: x", "1", "", TKind::Decimal},
      {"MD4: x;;Bcd ;Real", "MD", -1, one, "MD4: x", "1", "", TKind::Decimal},
      {"MD4: x;;REAL", "MD", -1, one, "MD4: x", "1065353216", ""},
      {"MD4: x;;Real;", "MD", -1, one, "MD4: x", "1065353216", ""},
      {"MD4: x;;Realistic", "MD", -1, one, "MD4: x", "1065353216", ""},
      {"MD4: x;;Dint", "MD", -1, one, "MD4: x", "1065353216", ""},
      {"MW2: x;u;Integer", "MW", -1, {0x12, 0x34}, "MW2: x", "4660", "u"},
      {"MW2: x;u;bcd", "MW", -1, {0x12, 0x34}, "MW2: x", "4660", "u"},
      {"MW2: x;u;Bcd trailing", "MW", -1, {0x12, 0x34}, "MW2: x", "1234", "u"},
      {"MW12: Flow;Real;l/s", "MW", -1, {0x00, 0x05}, "MW12: Flow", "5", "Real"},
      {"MW10: Speed;rpm", "MW", -1, {0x00, 0x05}, "MW10: Speed", "5", "rpm"},
      {"MW10: Speed;;Int", "MW", -1, {0x00, 0x05}, "MW10: Speed", "5", ""},
      {"MW10: Speed;", "MW", -1, {0x00, 0x05}, "MW10: Speed", "5", ""},
      {"MD4: Level", "MD", -1, one, "MD4: Level", "1065353216", "DInt"},
      {"DD4: Level;m;Real",
       "DD",
       1,
       {0xC1, 0xAC, 0x00, 0x00},
       "DB1.DBD4: Level",
       "-21.5",
       "m",
       TKind::Decimal},
  });
}

// Signed and Unsigned on every width, at the extremes of each, and their rank among the other
// type words: Real, then Bcd, then Signed, then Unsigned, then the integer words. A type word
// counts only when a blank or the end of the text follows it.
TEST(DecodeChannelTest, SignedAndUnsigned) {
  const std::vector<uint8_t> one = {0x3F, 0x80, 0x00, 0x00};
  ExpectChannels({
      {"MB1: t;C;Signed", "MB", -1, {0xFF}, "MB1: t", "-1", "C"},
      {"MB1: t;C;Signed", "MB", -1, {0x80}, "MB1: t", "-128", "C"},
      {"MB1: t;C;Signed", "MB", -1, {0x7F}, "MB1: t", "127", "C"},
      {"MB1: t;C;Signed", "MB", -1, {0x00}, "MB1: t", "0", "C"},
      {"MB1: t;C;Unsigned", "MB", -1, {0xFF}, "MB1: t", "255", "C"},
      {"MW2: t;0.1 C;Signed", "MW", -1, {0xFF, 0xE7}, "MW2: t", "-25", "0.1 C"},
      {"MW2: t;C;Signed", "MW", -1, {0x80, 0x00}, "MW2: t", "-32768", "C"},
      {"MW2: t;C;Signed", "MW", -1, {0x7F, 0xFF}, "MW2: t", "32767", "C"},
      {"MW2: t;C;Signed", "MW", -1, {0x00, 0xFF}, "MW2: t", "255", "C"},
      {"MW2: t;C;Unsigned", "MW", -1, {0xFF, 0xFF}, "MW2: t", "65535", "C"},
      {"MD4: t;C;Signed", "MD", -1, {0x80, 0x00, 0x00, 0x00}, "MD4: t", "-2147483648", "C"},
      {"MD4: t;C;Signed", "MD", -1, {0x7F, 0xFF, 0xFF, 0xFF}, "MD4: t", "2147483647", "C"},
      {"MD4: t;C;Signed", "MD", -1, {0xFF, 0xFF, 0xFF, 0xFF}, "MD4: t", "-1", "C"},
      {"MD4: t;C;Unsigned", "MD", -1, {0xFF, 0xFF, 0xFF, 0xFF}, "MD4: t", "4294967295", "C"},
      {"MD4: t;C;Unsigned", "MD", -1, {0x80, 0x00, 0x00, 0x00}, "MD4: t", "2147483648", "C"},
      {"MD4: t;C;Unsigned", "MD", -1, {0x00, 0x00, 0x00, 0x00}, "MD4: t", "0", "C"},
      {"DW6: t;C;Signed", "DW", 1, {0xFF, 0xE7}, "DB1.DBW6: t", "-25", "C"},
      // Blank after the word: the text after it is ignored, as after the other words.
      {"MW2: t;C;Signed warn=5", "MW", -1, {0xFF, 0xFE}, "MW2: t", "-2", "C"},
      // Only ";Signed" followed by a blank or the end counts; as unit text it changes nothing.
      {"MW2: t;Signed", "MW", -1, {0xFF, 0xFE}, "MW2: t", "-2", "Signed"},
      {"MW2: t;Signed;Int", "MW", -1, {0xFF, 0xFE}, "MW2: t", "65534", "Signed"},
      {"MW2: t;C;Signedness", "MW", -1, {0xFF, 0xFE}, "MW2: t", "65534", "C"},
      {"MW2: t;C;signed", "MW", -1, {0xFF, 0xFE}, "MW2: t", "65534", "C"},
      {"MW2: Signed t;C", "MW", -1, {0xFF, 0xFE}, "MW2: Signed t", "65534", "C"},
      {"MD4: t;Unsigned;DInt", "MD", -1, {0xFF, 0xFF, 0xFF, 0xFF}, "MD4: t", "-1", "Unsigned"},
      // Precedence.
      {"MD4: t;;Signed ;Real", "MD", -1, one, "MD4: t", "1", "", TKind::Decimal},
      {"MD4: t;;Real ;Unsigned", "MD", -1, one, "MD4: t", "1", "", TKind::Decimal},
      {"MW2: t;;Signed ;Bcd", "MW", -1, {0x12, 0x34}, "MW2: t", "1234", ""},
      {"MD4: t;;Bcd ;Unsigned", "MD", -1, {0x00, 0x00, 0x12, 0x34}, "MD4: t", "1234", ""},
      {"MD4: t;;Signed ;Unsigned", "MD", -1, {0xFF, 0xFF, 0xFF, 0xFF}, "MD4: t", "-1", ""},
      {"MD4: t;;Unsigned ;Signed", "MD", -1, {0xFF, 0xFF, 0xFF, 0xFF}, "MD4: t", "-1", ""},
      {"MD4: t;;Unsigned ;DInt", "MD", -1, {0xFF, 0xFF, 0xFF, 0xFF}, "MD4: t", "4294967295", ""},
      {"MW2: t;;Int ;Signed", "MW", -1, {0xFF, 0xFF}, "MW2: t", "-1", ""},
      {"MB1: t;;Real ;Signed", "MB", -1, {0xFF}, "MB1: t", "-1", ""},  // a byte is never Real
  });
  // A word typed Real and Signed is a word typed Real.
  EXPECT_EQ(Decode("MW4: t;;Signed ;Real", "MW", -1, {0xFF, 0xFF}).Error,
            "Real needs a double word (MW4: t)");
}

TEST(DecodeChannelTest, NameAndUnitCuts) {
  const std::string long_unit(120, 'u');
  const std::string long_name(150, 'n');
  ExpectChannels({
      {"MW2: x;" + long_unit, "MW", -1, {0, 1}, "MW2: x", "1", long_unit.substr(0, 99)},
      {"MW2: x;" + long_unit + ";Bcd", "MW", -1, {0, 1}, "MW2: x", "1", long_unit.substr(0, 99)},
      {"MW2: " + long_name, "MW", -1, {0, 1}, "MW2: " + long_name, "1", "Int"},
      {"DW2: " + long_name,
       "DW",
       5,
       {0, 1},
       "DB5.DB" + ("W2: " + long_name).substr(0, 99),
       "1",
       "Int"},
      {"MB1: a\xE4\x01;\xB0"
       "C",
       "MB",
       -1,
       {3},
       "MB1: a\xE4\x01",
       "3",
       "\xB0"
       "C"},
  });
}

TEST(DecodeChannelTest, RealWordIsAnError) {
  const TDecoded channel = Decode("MW4: Temp;C;Real", "MW", -1, {0x41, 0xAA});
  EXPECT_EQ(channel.Error, "Real needs a double word (MW4: Temp)");
  const TDecoded block = Decode("DW4: Temp;C;Real", "DW", 3, {0x41, 0xAA});
  EXPECT_EQ(block.Error, "Real needs a double word (DW4: Temp)");
}

TEST(DecodeChannelTest, BitsOfTheFirstByte) {
  // 0xA5 = 1010 0101: bits 0, 2, 5 and 7 set.
  const char* const expected[8] = {"1", "0", "1", "0", "0", "1", "0", "1"};
  for (int bit = 0; bit < 8; ++bit) {
    const TDecoded channel = Decode("MX10." + std::to_string(bit) + ": Pump", "MX", -1, {0xA5});
    EXPECT_EQ(channel.Value, expected[bit]) << "bit " << bit;
    EXPECT_EQ(channel.Name, "M10." + std::to_string(bit) + ": Pump");
    EXPECT_EQ(channel.Unit, "State");
    EXPECT_FALSE(channel.Decimal);
    EXPECT_EQ(channel.Error, "");
  }
}

TEST(DecodeChannelTest, BitNamesAndUnits) {
  const std::string long_unit(120, 'u');
  ExpectChannels({
      {"EX0.0: Door;open;x;Real", "EX", -1, {0x01}, "E0.0: Door", "1", "open;x;Real"},
      {"AX3.7: Lamp", "AX", -1, {0x7F}, "A3.7: Lamp", "0", "State"},
      {"DX4.1: Valve;", "DX", 10, {0x02}, "DB10.DBX4.1: Valve", "1", ""},
      {"MX1.2;" + long_unit, "MX", -1, {0x00}, "M1.2", "0", long_unit.substr(0, 99)},
  });
}

TEST(DecodeChannelTest, BitNumberOutsideTheByteIsAnError) {
  for (const char* bit : {"8", "99", "-1"}) {
    const std::string address = std::string("MX1.") + bit;
    const TDecoded channel = Decode(address + ": Pump;on", "MX", -1, {0xFF});
    EXPECT_EQ(channel.Error, "Bit number must be 0 to 7 (" + address + ": Pump)") << bit;
  }
}

// Every byte value in every position, for every width and type: decoding yields a value and never
// reads more than the width's bytes (the buffer here is exactly that long).
TEST(DecodeChannelTest, AnyBytePatternDecodes) {
  struct {
    std::string Code;
    std::string Text;
    size_t Width;
  } const entries[] = {
      {"MB", "MB1: x;u;Int", 1},    {"MB", "MB1: x;u;Bcd", 1},    {"MW", "MW2: x;u;Int", 2},
      {"MW", "MW2: x;u;Bcd", 2},    {"MD", "MD4: x;u;DInt", 4},   {"MD", "MD4: x;u;Bcd", 4},
      {"MD", "MD4: x;u;Real", 4},   {"MX", "MX1.3: x", 1},        {"MB", "MB1: x;u;Signed", 1},
      {"MW", "MW2: x;u;Signed", 2}, {"MD", "MD4: x;u;Signed", 4}, {"MD", "MD4: x;u;Unsigned", 4},
  };
  for (const auto& e : entries) {
    for (size_t position = 0; position < e.Width; ++position) {
      for (int value = 0; value < 256; ++value) {
        std::vector<uint8_t> bytes(e.Width, 0x5A);
        bytes[position] = static_cast<uint8_t>(value);
        const TDecoded channel = Decode(e.Text, e.Code, -1, bytes);
        ASSERT_EQ(channel.Error, "") << e.Text << " at " << position << ": " << value;
        ASSERT_FALSE(channel.Value.empty()) << e.Text << " at " << position << ": " << value;
      }
    }
  }
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// Thresholds after the type word leave the decoding as it was; the channel carries them and its
// value in full.
TEST(DecodeChannelTest, ThresholdsAndTheFullNumber) {
  const TDecoded real =
      Decode("DD4: Pressure;bar;Real warn=20 crit=@0:1", "DD", 10, {0x41, 0xAA, 0x66, 0x66});
  EXPECT_EQ(real.Value, "21.299");
  EXPECT_EQ(real.Number, "21.3");
  EXPECT_EQ(real.Unit, "bar");
  EXPECT_TRUE(real.Decimal);
  ASSERT_TRUE(real.Limits.Warn && real.Limits.Crit);
  EXPECT_EQ(real.Limits.Warn->Text, "20");
  EXPECT_EQ(real.Limits.Crit->Text, "@0:1");

  const TDecoded word = Decode("MW10: Speed;rpm;Int crit=100", "MW", -1, {0x01, 0x2C});
  EXPECT_EQ(word.Value, "300");
  EXPECT_EQ(word.Number, "300");
  EXPECT_TRUE(word.Limits.Crit);

  EXPECT_EQ(Decode("DD0: Dead;;Real", "DD", 1, {0x7F, 0x80, 0x00, 0x00}).Number, "");
  EXPECT_EQ(Decode("EX0.1: Burner on", "EX", -1, {0x02}).Number, "1");
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// A scaled entry is a decimal channel whatever its raw type, and its thresholds judge the scaled
// value: a raw 25000 of span 0:27648:0:100 is 90.422 %, above warn=~:80.
TEST(DecodeChannelTest, ScaledValuesAreDecimalsAndJudgedScaled) {
  const TDecoded level =
      Decode("DW0: Tank level;%;Int span=0:27648:0:100 warn=~:80", "DW", 20, {0x61, 0xA8});
  EXPECT_EQ(level.Value, "90.422");
  EXPECT_TRUE(level.Decimal);
  TAddressCarry carry;
  const TParsedEntry entry =
      ParseEntry("DB20.DBW0: Tank level;%;Int span=0:27648:0:100 warn=~:80", &carry);
  const TReading reading = DecodeReading(entry, std::vector<uint8_t>{0x61, 0xA8}, TDecodeContext());
  EXPECT_EQ(JudgeThresholds(entry.Limits, reading.Value), TThresholdState::Warning);
  const TDecoded raw = Decode("DW0: Tank level;%;Int", "DW", 20, {0x61, 0xA8});
  EXPECT_EQ(raw.Value, "25000");
  EXPECT_FALSE(raw.Decimal);
}

}  // namespace
}  // namespace kelvarn
