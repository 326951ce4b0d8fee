#include "values/real_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

namespace kelvarn {
namespace {

struct TRealCase {
  uint32_t Bits;
  const char* Text;
  const char* Why;
};

// Bit patterns as the controller sends them, with the text a channel shows.
const TRealCase kRealCases[] = {
    {0x3F800000, "1", "one, no fraction"},
    {0x3DCCCCCD, "0.100", "0.100000001490116: zeros inside the first three decimals stay"},
    {0xC1AC0000, "-21.5", "short fraction is not padded"},
    {0x41AA6666, "21.299", "21.2999992370605 is cut, not rounded"},
    {0x4B189680, "10000000", "1E7 stays whole"},
    {0x47F12065, "123456.789", "123456.7890625"},
    {0xC7F12065, "-123456.789", "negative cut the same way"},
    {0x497423FF, "999999.937", "999999.94 is 999999.9375 exactly"},
    {0x47C34FFF, "99999.992", "99999.99 is 99999.9921875 exactly"},
    {0x3F7FFFFF, "0.999", "largest single below 1 never rounds up to 1"},
    {0x4B7FFFFF, "16777215", "largest odd whole single"},
    {0x3A83126F, "0.001", "0.001 is 0.00100000004749745"},
    {0x38D1B717, "0.000", "0.0001 is just below 0.0001"},
    {0x38D1B718, "0.000", "smallest single above 0.0001"},
    {0x38D1B1B9, "0.000", "0.00009999 would need an exponent"},
    {0x3727C5AC, "0.000", "1E-5: never the mantissa 9.999 without its exponent"},
    {0xB727C5AC, "-0.000", "-1E-5 keeps its sign"},
    {0x00000001, "0.000", "smallest subnormal"},
    {0x80000001, "-0.000", "smallest negative subnormal"},
    {0x007FFFFF, "0.000", "largest subnormal"},
    {0x56B5E621, "100000000376832", "1E14: all 15 digits below 1E15"},
    {0x58635FA9, "999999986991104", "1E15 is just below 1E15"},
    {0x58635FAA, "1000000054099970", "from 1E15 on: 15 digits rounded, then zeros"},
    {0x5A0E1BCA, "10000000272564200", "1E16"},
    {0x60AD78EC, "100000002004088000000", "1E20 with all its integer digits"},
    {0xE0AD78EC, "-100000002004088000000", "-1E20"},
    {0x7F7FC99E, "339999995214436000000000000000000000000", "3.4E38"},
    {0x7F7FFFFF, "340282346638529000000000000000000000000", "largest single"},
    {0x00000000, "0", "zero"},
    {0x80000000, "0", "negative zero shows no sign"},
    {0x7F800000, "INF", "positive infinity"},
    {0xFF800000, "-INF", "negative infinity"},
    {0x7FC00000, "NAN", "quiet NaN"},
    {0xFFC00000, "NAN", "negative quiet NaN has no sign"},
    {0x7FFFFFFF, "NAN", "quiet NaN with all fraction bits"},
    {0x7F800001, "-1", "signalling NaN"},
    {0xFFBFFFFF, "-1", "negative signalling NaN with the largest payload"},
};

TEST(RealBitsTextTest, ShowsEachPattern) {
  for (const TRealCase& c : kRealCases) {
    EXPECT_EQ(RealBitsText(c.Bits), c.Text) << std::hex << c.Bits << ": " << c.Why;
  }
}

TEST(RealValueTextTest, AgreesWithTheBitPatternForOrdinaryValues) {
  for (const TRealCase& c : kRealCases) {
    const float value = std::bit_cast<float>(c.Bits);
    // A signalling NaN may be quietened on its way through a floating-point register.
    if (value != value) continue;
    EXPECT_EQ(RealValueText(value), c.Text) << std::hex << c.Bits;
  }
  EXPECT_EQ(RealValueText(std::numeric_limits<float>::quiet_NaN()), "NAN");
  EXPECT_EQ(RealValueText(-std::numeric_limits<float>::infinity()), "-INF");
}

// The full value reads back as the same single, in plain decimal; no number for INF and NaN.
TEST(RealBitsNumberTest, ReadsBackAsTheSameSingle) {
  for (const TRealCase& c : kRealCases) {
    const std::string number = RealBitsNumber(c.Bits);
    const float value = std::bit_cast<float>(c.Bits);
    if (std::isinf(value) || std::isnan(value)) {
      EXPECT_EQ(number, "") << std::hex << c.Bits;
      continue;
    }
    EXPECT_EQ(number.find_first_not_of("-0123456789."), std::string::npos) << number;
    EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof(number.c_str(), nullptr)),
              value == 0 ? 0u : c.Bits)
        << std::hex << c.Bits << " as " << number;
  }
  const std::pair<uint32_t, const char*> kShortest[] = {
      {0x41AA6666, "21.3"},     {0x3DCCCCCD, "0.1"}, {0xC1AC0000, "-21.5"},
      {0x3727C5AC, "0.00001"},  {0x80000000, "0"},   {0x60AD78EC, "100000002004087734272"},
      {0x47F12065, "123456.79"}};
  for (const auto& [bits, text] : kShortest) EXPECT_EQ(RealBitsNumber(bits), text);
}

// A computed double shows the fewest digits that give it back, as a plain decimal, where the
// double read as it stands (an LReal) shows its binary value's every integer digit.
TEST(DoubleBitsShortestTest, FewestDigitsThatReadBackAsThePlainDecimal) {
  const std::pair<double, std::string> cases[] = {
      {1e23, "100000000000000000000000"},
      {-9223372036854775808.0, "-9223372036854776000"},
      {18446744073709551616.0, "18446744073709552000"},
      {24.950000000000045, "24.950000000000045"},
      {0.000001, "0.000001"},
      {-1.5, "-1.5"},
      {-0.0, "0"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::infinity(), ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& [value, text] : cases) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const std::string shortest = DoubleBitsShortest(bits);
    EXPECT_EQ(shortest, text) << value;
    if (!shortest.empty()) EXPECT_EQ(std::strtod(shortest.c_str(), nullptr), value) << shortest;
  }
  EXPECT_EQ(DoubleBitsNumber(std::bit_cast<uint64_t>(1e23)), "99999999999999991611392");
}

TEST(PlcRealToFloatTest, FirstByteIsMostSignificant) {
  const uint8_t level[4] = {0x41, 0xAA, 0x66, 0x66};
  EXPECT_EQ(PlcRealBits(level), 0x41AA6666u);
  EXPECT_EQ(PlcRealToFloat(level), 21.3f);
  const uint8_t negative[4] = {0xC1, 0xAC, 0x00, 0x00};
  EXPECT_EQ(PlcRealToFloat(negative), -21.5f);
  const uint8_t smallest[4] = {0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(PlcRealToFloat(smallest), std::numeric_limits<float>::denorm_min());
}

}  // namespace
}  // namespace kelvarn
