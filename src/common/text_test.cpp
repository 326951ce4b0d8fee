#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvarn {
namespace {

TEST(CopyTest, CutsAtMostCountBytesFromOneBasedPosition) {
  const std::string long_text(150, 'x');
  struct {
    std::string Text;
    int Position;
    int Count;
    std::string Expected;
  } const cases[] = {
      {"abcdef", 1, 3, "abc"},
      {"abcdef", 3, 99, "cdef"},
      {"abcdef", 6, 99, "f"},
      {"abcdef", 7, 99, ""},
      {"abcdef", 0, 2, "ab"},
      {"abcdef", -5, 2, "ab"},
      {"abcdef", 2, 0, ""},
      {"abcdef", 2, -1, ""},
      {"", 1, 99, ""},
      {long_text, 2, 99, std::string(99, 'x')},
      {std::string("a\0b\xFF", 4), 2, 99, std::string("\0b\xFF", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Copy(c.Text, c.Position, c.Count), c.Expected) << c.Text << " @" << c.Position;
  }
  EXPECT_EQ(Copy(long_text, 1), std::string(99, 'x')) << "the count defaults to 99";
}

TEST(PosTest, FindsTheFirstOccurrenceOneBased) {
  struct {
    std::string Needle;
    std::string Text;
    int Expected;
  } const cases[] = {
      {";", "MW10: Speed;rpm;Int", 12},
      {".DB", "* DB10.DBW4", 7},
      {"Temp", "temp", 0},
      {"", "anything", 0},
      {"abc", "ab", 0},
      {"a", "a", 1},
      {"\xE4", "x\xE4y", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pos(c.Needle, c.Text), c.Expected) << c.Needle << " in " << c.Text;
  }
  EXPECT_TRUE(Contains("Scan=All", "All"));
  EXPECT_FALSE(Contains("Scan=All", ""));
}

TEST(TrimTest, RemovesBytesUpToBlankAtBothEndsOnly) {
  struct {
    std::string Text;
    std::string Expected;
  } const cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n a\x01", "a"},
      {std::string("\0x\0", 3), "x"},
      {"\xA0x\xA0", "\xA0x\xA0"},  // code 160 is above 32
      {"!x!", "!x!"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.Text), c.Expected);
}

TEST(PrintableTextTest, BreaksBecomeBlanksOtherControlsGoTabAndHighBytesStay) {
  struct {
    std::string Text;
    std::string Expected;
  } const cases[] = {
      {"Tank 1: Level", "Tank 1: Level"},
      {"a\rb\nc\r\nd", "a b c  d"},
      {std::string("a\0b\x01"
                   "c\x1B[1m\x07\x1F\x7F",
                   12),
       "abc[1m"},
      {"a\tb", "a\tb"},
      {"\x80\xE4\xFF \xA0", "\x80\xE4\xFF \xA0"},
      {"\r\n", "  "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.Text), c.Expected) << c.Text;
}

TEST(ParseDecimalTest, AcceptsWholeDecimalNumbersOnly) {
  struct {
    std::string Text;
    bool Ok;
    int32_t Value;
  } const cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"0042", true, 42},
      {"-7", true, -7},
      {"+7", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"99999999999", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    int32_t value = -99;
    EXPECT_EQ(ParseDecimal(c.Text, &value), c.Ok) << "'" << c.Text << "'";
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
  }
}

TEST(HexToIntTest, ForgivingFourDigitHex) {
  struct {
    std::string Text;
    int Expected;
  } const cases[] = {
      {"00FF", 255},
      {"00ff", 255},
      {"$1234", 4660},
      {"FF", 0},
      {"12345", 0},
      {"0G12", 18},
      {"FFFF", 65535},
      {"$00FF99", 255},
      {"", 0},
      {"$", 0},
      {"0000", 0},
      {"002A", 42},
      {"1000", 4096},
      {"\xFF"
       "001",
       1},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToInt(c.Text), c.Expected) << c.Text;
}

TEST(IntToStrTest, PlainDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
  EXPECT_EQ(IntToStr(65535), "65535");
}

}  // namespace
}  // namespace kelvarn
