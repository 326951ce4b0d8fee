#include "values/decoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_text.h"

// One table of cases per value type: the wire bytes a controller sends, at the type's extremes,
// with the value text the PRTG dialects show and the full number the Nagios and Prometheus
// dialects show; and the bytes that form no value, with the error each gives.
namespace kelvarn {
namespace {

// The clock of the simulated controller: 18.01.2022 08:05:09 as a date-time value.
TDecodeContext ClockAt080509() {
  return ClockReadContext(0, 44579.0 + (8 * 3600 + 5 * 60 + 9) / 86400.0);
}

struct TValueCase {
  std::vector<uint8_t> Bytes;
  std::string Value;   // ValueText: a decimal cut after its third decimal
  std::string Number;  // NumberText: in full
};

struct TErrorCase {
  std::vector<uint8_t> Bytes;
  TReadingError Error;
  std::string Detail;
};

void ExpectValues(TDecodeFunction decode, TEntryWidth width, const std::vector<TValueCase>& cases,
                  const TDecodeContext& context = ClockAt080509()) {
  for (const TValueCase& c : cases) {
    TValue value;
    const TDecodeOutcome outcome = decode(width, c.Bytes, context, &value);
    EXPECT_EQ(outcome.Error, TReadingError::None) << c.Value << ": " << outcome.Detail;
    EXPECT_EQ(ValueText(value), c.Value);
    EXPECT_EQ(NumberText(value), c.Number) << c.Value;
  }
}

void ExpectErrors(TDecodeFunction decode, TEntryWidth width, const std::vector<TErrorCase>& cases,
                  const TDecodeContext& context = ClockAt080509()) {
  for (const TErrorCase& c : cases) {
    TValue value = UnsignedValue(7);
    const TDecodeOutcome outcome = decode(width, c.Bytes, context, &value);
    EXPECT_EQ(outcome.Error, c.Error) << c.Detail;
    EXPECT_EQ(outcome.Detail, c.Detail);
    // A value the bytes do not form is never shown.
    EXPECT_EQ(value.Form, TValueForm::Unsigned) << c.Detail;
    EXPECT_EQ(value.Unsigned, 7u) << c.Detail;
  }
}

constexpr TEntryWidth kD = TEntryWidth::DoubleWord;
constexpr TEntryWidth kW = TEntryWidth::Word;

TEST(DecodersTest, LRealIsADoubleShownAsARealIs) {
  ExpectValues(DecodeLReal, kD,
               {{{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, "1", "1"},
                {{0x40, 0xFE, 0x24, 0x0C, 0x9F, 0xBE, 0x76, 0xC9}, "123456.789", "123456.789"},
                {{0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, "-3.141", "-3.141592653589793"},
                {{0x3E, 0xE4, 0xF8, 0xB5, 0x88, 0xE3, 0x68, 0xF1}, "0.000", "0.00001"},
                {{0x44, 0x15, 0xAF, 0x1D, 0x78, 0xB5, 0x8C, 0x40},
                 "100000000000000000000",
                 "100000000000000000000"},
                {{0, 0, 0, 0, 0, 0, 0, 0}, "0", "0"},
                {{0x80, 0, 0, 0, 0, 0, 0, 0}, "0", "0"},
                {{0x7F, 0xF0, 0, 0, 0, 0, 0, 0}, "INF", ""},
                {{0xFF, 0xF0, 0, 0, 0, 0, 0, 0}, "-INF", ""},
                {{0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, "NAN", ""},
                {{0x7F, 0xF0, 0, 0, 0, 0, 0, 1}, "-1", ""}});
}

// Exact over the whole range, in the full number too: no detour through a double.
TEST(DecodersTest, SixtyFourBitWholeNumbers) {
  ExpectValues(
      DecodeSigned, kD,
      {{{0x80, 0, 0, 0, 0, 0, 0, 0}, "-9223372036854775808", "-9223372036854775808"},
       {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        "9223372036854775807",
        "9223372036854775807"},
       {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1", "-1"},
       {{0x00, 0x00, 0x08, 0xFB, 0x8F, 0xD9, 0x82, 0x8B}, "9876543210123", "9876543210123"},
       {{0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "9007199254740993", "9007199254740993"}});
  ExpectValues(DecodeUnsigned, kD,
               {{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                 "18446744073709551615",
                 "18446744073709551615"},
                {{0x80, 0, 0, 0, 0, 0, 0, 0}, "9223372036854775808", "9223372036854775808"},
                {{0, 0, 0, 0, 0, 0, 0, 0}, "0", "0"}});
}

TEST(DecodersTest, DurationsAreSeconds) {
  ExpectValues(
      DecodeLTime, kD,
      {{{0x00, 0x00, 0x00, 0x00, 0x3B, 0x9A, 0xCA, 0x00}, "1", "1"},
       {{0xFF, 0xFF, 0xFF, 0xFF, 0xC4, 0x65, 0x36, 0x00}, "-1", "-1"},
       {{0, 0, 0, 0, 0, 0, 0, 1}, "0.000", "0.000000001"},
       {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "9223372036.854", "9223372036.854775807"},
       {{0x80, 0, 0, 0, 0, 0, 0, 0}, "-9223372036.854", "-9223372036.854775808"}});
  ExpectValues(DecodeTime, kD,
               {{{0x00, 0x00, 0x26, 0x93}, "9.875", "9.875"},
                {{0xFF, 0xFF, 0xFF, 0xFF}, "-0.001", "-0.001"},
                {{0x80, 0x00, 0x00, 0x00}, "-2147483.648", "-2147483.648"},
                {{0x7F, 0xFF, 0xFF, 0xFF}, "2147483.647", "2147483.647"},
                {{0, 0, 0, 0}, "0", "0"}});
  ExpectValues(DecodeTod, kD,
               {{{0x05, 0x26, 0x5B, 0xFF}, "86399.999", "86399.999"}, {{0, 0, 0, 0}, "0", "0"}});
  ExpectErrors(
      DecodeTod, kD,
      {{{0x05, 0x26, 0x5C, 0x00}, TReadingError::InvalidDate, "86400000 ms is past midnight"},
       {{0xFF, 0xFF, 0xFF, 0xFF}, TReadingError::InvalidDate, "4294967295 ms is past midnight"}});
}

// Time base in bits 12-13 (10 ms, 100 ms, 1 s, 10 s), three BCD digits; bits 14-15 are no part.
TEST(DecodersTest, S5TimeIsSecondsOfItsBase) {
  ExpectValues(DecodeS5Time, kW,
               {{{0x00, 0x00}, "0", "0"},
                {{0x09, 0x99}, "9.99", "9.99"},
                {{0x19, 0x99}, "99.9", "99.9"},
                {{0x29, 0x99}, "999", "999"},
                {{0x39, 0x99}, "9990", "9990"},
                {{0x21, 0x20}, "120", "120"},
                {{0x14, 0x50}, "45", "45"},
                {{0x00, 0x01}, "0.01", "0.01"},
                {{0xC1, 0x20}, "1.2", "1.2"}});
  ExpectErrors(DecodeS5Time, kW,
               {{{0x0A, 0x00}, TReadingError::InvalidValue, "a BCD digit above 9 in 0A 00"},
                {{0x20, 0xA0}, TReadingError::InvalidValue, "a BCD digit above 9 in 20 A0"},
                {{0x30, 0x0F}, TReadingError::InvalidValue, "a BCD digit above 9 in 30 0F"}});
}

// A counter's read answers its count as three BCD digits, high byte first: 00 42 counts 42.
TEST(DecodersTest, CounterIsItsBcdCount) {
  ExpectValues(DecodeCounter, kW,
               {{{0x00, 0x00}, "0", "0"},
                {{0x00, 0x42}, "42", "42"},
                {{0x09, 0x99}, "999", "999"},
                {{0x01, 0x23}, "123", "123"}});
  ExpectErrors(
      DecodeCounter, kW,
      {{{0x10, 0x00}, TReadingError::InvalidValue, "10 00 is no count of three BCD digits"},
       {{0x00, 0x0A}, TReadingError::InvalidValue, "00 0A is no count of three BCD digits"},
       {{0x0A, 0x00}, TReadingError::InvalidValue, "0A 00 is no count of three BCD digits"},
       {{0xFF, 0xFF}, TReadingError::InvalidValue, "FF FF is no count of three BCD digits"}});
}

TEST(DecodersTest, StringIsTheTextOfItsCurrentLength) {
  const std::vector<uint8_t> recipe = {0x14, 0x12, 'R', 'e', 'c', 'i', 'p', 'e', ' ', '7', ' ',
                                       'S',  't',  'a', 'i', 'n', 'l', 'e', 's', 's', 0,   0};
  struct TCase {
    std::vector<uint8_t> Bytes;
    std::string Text;
  } const cases[] = {
      {recipe, "Recipe 7 Stainless"},
      {{0xFE, 0x00, 'x', 'y'}, ""},
      {{0x04, 0x04, 'a', 'b', 'c', 'd'}, "abcd"},
      // Control characters go as in names: CR and LF become a blank, the others are dropped;
      // bytes from 0x80 up pass.
      {{0x08, 0x06, 'a', 0x01, 'b', 0x0D, 0x7F, 0xE4, 0}, "ab \xE4"},
  };
  for (const TCase& c : cases) {
    TValue value;
    const TDecodeOutcome outcome =
        DecodeString(TEntryWidth::Byte, c.Bytes, TDecodeContext(), &value);
    EXPECT_EQ(outcome.Error, TReadingError::None) << c.Text;
    EXPECT_EQ(value.Form, TValueForm::Text);
    EXPECT_EQ(ValueText(value), c.Text);
    EXPECT_EQ(NumberText(value), "") << "a text is no number";
  }
  ExpectErrors(DecodeString, TEntryWidth::Byte,
               {{{0x02, 0x03, 'a', 'b', 'c'},
                 TReadingError::InvalidValue,
                 "its current length 3 is above its maximum length 2"},
                {{0x14, 0x05, 'a', 'b', 'c'},
                 TReadingError::InvalidValue,
                 "its current length 5 is above the 3 characters read: write String[20]"}});
}

TEST(DecodersTest, DtIsItsAgeAgainstTheClock) {
  ExpectValues(
      DecodeDtAge, kD,
      {{{0x22, 0x01, 0x18, 0x08, 0x04, 0x09, 0x12, 0x32}, "59.877", "59.877"},
       {{0x22, 0x01, 0x18, 0x08, 0x05, 0x09, 0x00, 0x03}, "0", "0"},
       // The weekday nibble is no part of the age.
       {{0x22, 0x01, 0x18, 0x08, 0x05, 0x09, 0x00, 0x0F}, "0", "0"},
       {{0x22, 0x01, 0x18, 0x08, 0x05, 0x10, 0x00, 0x03}, "-1", "-1"},
       {{0x90, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02}, "1011341109", "1011341109"},
       {{0x89, 0x12, 0x31, 0x23, 0x59, 0x59, 0x99, 0x97}, "-2144418890.999", "-2144418890.999"}});
  ExpectErrors(
      DecodeDtAge, kD,
      {{{0x22, 0x13, 0x18, 0x08, 0x04, 0x09, 0x00, 0x03}, TReadingError::InvalidDate, "month 13"},
       {{0x22, 0x02, 0x29, 0x08, 0x04, 0x09, 0x00, 0x03},
        TReadingError::InvalidDate,
        "day 29 of month 2"},
       {{0x22, 0x01, 0x18, 0x24, 0x04, 0x09, 0x00, 0x03}, TReadingError::InvalidDate, "hour 24"},
       {{0x22, 0x0A, 0x18, 0x08, 0x04, 0x09, 0x00, 0x03},
        TReadingError::InvalidDate,
        "BCD digits above 9 in byte 1 (0A)"},
       {{0x22, 0x01, 0x18, 0x08, 0x04, 0x09, 0x00, 0xA3},
        TReadingError::InvalidDate,
        "BCD digit above 9 in byte 7 (A3)"}});
  // Without the clock, no age; a date that is none stays an invalid date.
  const std::vector<uint8_t> at = {0x22, 0x01, 0x18, 0x08, 0x04, 0x09, 0x12, 0x32};
  ExpectErrors(DecodeDtAge, kD, {{at, TReadingError::NoClock, ""}}, NoClockContext());
  ExpectErrors(DecodeDtAge, kD, {{at, TReadingError::ClockUnreadable, ""}},
               ClockReadContext(0x02000000, 0));
  ExpectErrors(DecodeDtAge, kD,
               {{{0x22, 0x13, 0x18, 0, 0, 0, 0, 0}, TReadingError::InvalidDate, "month 13"}},
               NoClockContext());
}

TEST(DecodersTest, DtlIsItsAgeAgainstTheClock) {
  ExpectValues(
      DecodeDtlAge, kD,
      {{{0x07, 0xE6, 0x01, 0x12, 0x03, 0x08, 0x05, 0x04, 0x0E, 0xE6, 0xB2, 0x80}, "4.75", "4.75"},
       {{0x07, 0xE6, 0x01, 0x12, 0x03, 0x08, 0x05, 0x09, 0x00, 0x00, 0x00, 0x01},
        "-0.000",
        "-0.000000001"},
       {{0x07, 0xB2, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        "1642493109",
        "1642493109"},
       // 2024 is a leap year.
       {{0x07, 0xE8, 0x02, 0x1D, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        "-66671691",
        "-66671691"},
       // 533 years ahead: beyond what nine decimals hold, to the microsecond.
       {{0x09, 0xFA, 0x0C, 0x1F, 0x01, 0x17, 0x3B, 0x3B, 0x3B, 0x9A, 0xC9, 0xFF},
        "-16818335690.999",
        "-16818335690.999999"}});
  ExpectErrors(DecodeDtlAge, kD,
               {{{0x07, 0xE6, 0x0D, 0x12, 0x03, 0x08, 0x05, 0x04, 0, 0, 0, 0},
                 TReadingError::InvalidDate,
                 "month 13"},
                {{0x07, 0xE7, 0x02, 0x1D, 0x03, 0x08, 0x05, 0x04, 0, 0, 0, 0},
                 TReadingError::InvalidDate,
                 "day 29 of month 2"},
                {{0x07, 0xB1, 0x01, 0x01, 0x03, 0x08, 0x05, 0x04, 0, 0, 0, 0},
                 TReadingError::InvalidDate,
                 "year 1969"},
                {{0x07, 0xE6, 0x01, 0x12, 0x03, 0x08, 0x3C, 0x04, 0, 0, 0, 0},
                 TReadingError::InvalidDate,
                 "minute 60"},
                {{0x07, 0xE6, 0x01, 0x12, 0x03, 0x08, 0x05, 0x04, 0x3B, 0x9A, 0xCA, 0x00},
                 TReadingError::InvalidDate,
                 "nanoseconds 1000000000"}});
  ExpectErrors(
      DecodeDtlAge, kD,
      {{{0x07, 0xE6, 0x01, 0x12, 0x03, 0x08, 0x05, 0x04, 0, 0, 0, 0}, TReadingError::NoClock, ""}},
      NoClockContext());
}

TEST(DecodersTest, DateIsItsAgeAgainstTheClock) {
  ExpectValues(DecodeDateAge, kW,
               {{{0x2D, 0x2E}, "12038709", "12038709"},
                {{0x00, 0x00}, "1011341109", "1011341109"},
                {{0xFF, 0x62}, "-4637318091", "-4637318091"}});
  ExpectErrors(DecodeDateAge, kW,
               {{{0xFF, 0x63},
                 TReadingError::InvalidDate,
                 "65379 days after 1990-01-01 is past 2168-12-31"}});
  ExpectErrors(DecodeDateAge, kW, {{{0x2D, 0x2E}, TReadingError::ClockUnreadable, ""}},
               TDecodeContext());
}

}  // namespace
}  // namespace kelvarn
