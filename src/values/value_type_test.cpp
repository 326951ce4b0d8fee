#include "values/value_type.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvarn {
namespace {

// Which type an entry text gives on each width: a word counts right after a ";" and followed by a
// blank or the end; the highest precedence wins wherever it stands; some words are not looked for
// on some widths.
TEST(ValueTypeTest, TheTypeOfAnEntryText) {
  using W = TEntryWidth;
  struct TCase {
    std::string Text;
    W Width;
    std::string Name;
  } const cases[] = {
      {"MW2: x", W::Word, "Int"},
      {"MD2: x", W::DoubleWord, "DInt"},
      {"MD2: x;u;Int", W::DoubleWord, "DInt"},
      {"MB2: x;u;DInt", W::Byte, "Int"},  // not looked for on a byte
      {"MW2: x;u;Dint", W::Word, "Int"},
      {"MB2: x;u;Real", W::Byte, "Int"},   // a byte is never Real
      {"MW2: x;u;Real", W::Word, "Real"},  // looked for on a word, which cannot hold it
      {"MD2: x;;Real ;Bcd", W::DoubleWord, "Real"},
      {"MD2: x;;Bcd ;Signed ;Unsigned", W::DoubleWord, "Bcd"},
      {"MD2: x;;Unsigned ;Signed", W::DoubleWord, "Signed"},
      {"MD2: x;Real", W::DoubleWord, "Real"},  // in the unit's place too
      {"MD2: x;;Real;", W::DoubleWord, "DInt"},
      {"MD2: x;;REAL", W::DoubleWord, "DInt"},
      {"MD2: x;;Realistic", W::DoubleWord, "DInt"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(EntryValueType(c.Width, c.Text).NameOn(c.Width), c.Name) << c.Text;
  }
  EXPECT_FALSE(EntryValueType(W::Word, "MW2: x;;Real").DecodesWidth(W::Word));
}

TEST(ValueTypeTest, WordsOfAFieldAndWordsMeant) {
  std::string_view spelling;
  ASSERT_NE(TypeOfField("Dint", true, &spelling), nullptr);
  EXPECT_EQ(spelling, "Dint");
  EXPECT_EQ(TypeOfField("Real warn=80", false)->Name, "Real");
  EXPECT_EQ(TypeOfField("Real", false), nullptr);  // not last: a blank must follow
  EXPECT_EQ(TypeOfField("real", true), nullptr);
  struct TMeant {
    const char* Written;
    const char* Meant;
  } const meant[] = {{"real", "Real"},       {" dint ", "DInt"}, {"float", "Real"},
                     {"uint32", "Unsigned"}, {"word", "Int"},    {"dword", "DInt"},
                     {"int16", "Signed"},    {"pcs", ""}};
  for (const TMeant& m : meant) EXPECT_EQ(MeantTypeWord(m.Written), m.Meant) << m.Written;
}

TEST(ValueTypeTest, HowTheToolsDescribeATypeOnAWidth) {
  const TValueType& integer = DefaultValueType();
  EXPECT_EQ(TypeWithRange(integer, TEntryWidth::Byte, 1), "Int (0 to 255)");
  EXPECT_EQ(TypeWithRange(integer, TEntryWidth::DoubleWord, 4), "DInt (signed)");
  EXPECT_EQ(TypeInWords(integer, TEntryWidth::Word, 2), "Int 0 to 65535, unsigned");
  EXPECT_EQ(TypeInWords(integer, TEntryWidth::DoubleWord, 4), "DInt, signed");
  EXPECT_EQ(TypeInWords(*FindValueType("Signed"), TEntryWidth::Word, 2), "Signed -32768 to 32767");
  EXPECT_EQ(TypeWithRange(*FindValueType("Real"), TEntryWidth::DoubleWord, 4), "Real");
  EXPECT_TRUE(TypeWordList(", ", " or ").starts_with("Int, DInt, Bcd, Real, Signed"));
}

}  // namespace
}  // namespace kelvarn
