#include "values/scaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "values/value_text.h"

namespace kelvarn {
namespace {

// The scaling options as written, and what a raw value becomes; or why they cannot be read.
TEST(ScalingTest, OptionsAndTheirValues) {
  struct TCase {
    std::string Words;
    TValue Raw;
    bool Scaled;
    std::string Shown;   // the value text the PRTG dialects show
    std::string Number;  // the value in full
  } const cases[] = {
      {"span=0:27648:0:100", SignedValue(13824), true, "50", "50"},
      {"span=0:27648:0:100", SignedValue(27648), true, "100", "100"},
      {"span=0:27648:0:100", SignedValue(1), true, "0.003", "0.003616898148148148"},
      {"span=5530:27648:-50:150 warn=90", SignedValue(5530), true, "-50", "-50"},
      {"factor=0.1", UnsignedValue(215), true, "21.5", "21.5"},
      {"factor=0.1 offset=-273.15", UnsignedValue(2981), true, "24.95", "24.950000000000045"},
      {"offset=100", SignedValue(-5), true, "95", "95"},
      {"warn=10 crit=20", SignedValue(7), false, "7", "7"},
      // BCD digits that are no number stay no number.
      {"factor=2", NotANumberValue(), true, "-1", ""},
  };
  for (const TCase& c : cases) {
    std::optional<TScaling> scaling;
    std::string error;
    ASSERT_TRUE(ScalingOfWords(c.Words, &scaling, &error)) << c.Words << ": " << error;
    EXPECT_EQ(scaling.has_value(), c.Scaled) << c.Words;
    const TValue value = scaling ? ApplyScaling(*scaling, c.Raw) : c.Raw;
    EXPECT_EQ(ValueText(value), c.Shown) << c.Words;
    EXPECT_EQ(NumberText(value), c.Number) << c.Words;
  }
}

// A scaled 64-bit value is a double, and shows no more digits than a double holds: its full
// number is the fewest significant digits that read back as the same double, never the integer
// digits of its binary value. A factor of 1 and an offset of 0 (written so, or as a span) leave a
// whole number exact, in every text.
TEST(ScalingTest, Scaled64BitValuesShowTheDigitsADoubleHolds) {
  constexpr int64_t kLIntMax = INT64_MAX;
  constexpr int64_t kLIntMin = INT64_MIN;
  constexpr uint64_t kULIntMax = UINT64_MAX;
  struct TCase {
    std::string Words;
    TValue Raw;
    std::string Shown;   // the value text the PRTG dialects show
    std::string Number;  // the value in full (the Nagios and Prometheus dialects)
  } const cases[] = {
      {"factor=1", SignedValue(kLIntMax), "9223372036854775807", "9223372036854775807"},
      {"factor=1 offset=0", UnsignedValue(kULIntMax), "18446744073709551615",
       "18446744073709551615"},
      {"span=0:1:0:1", SignedValue(kLIntMin), "-9223372036854775808", "-9223372036854775808"},
      {"offset=0", UnsignedValue(9007199254740993), "9007199254740993", "9007199254740993"},
      {"offset=1", UnsignedValue(kULIntMax), "18446744073709600000", "18446744073709552000"},
      {"factor=2", SignedValue(kLIntMax), "18446744073709600000", "18446744073709552000"},
      {"factor=-1", SignedValue(kLIntMin), "9223372036854780000", "9223372036854776000"},
      {"factor=1000", SignedValue(kLIntMax), "9223372036854780000000", "9223372036854776000000"},
      {"factor=0.1", UnsignedValue(kULIntMax), "1844674407370960000", "1844674407370955300"},
      {"factor=0.001", SignedValue(kLIntMin), "-9223372036854780", "-9223372036854776"},
      {"factor=0.000001", SignedValue(1), "0.000", "0.000001"},
      {"factor=0.5", SignedValue(-3), "-1.5", "-1.5"},
  };
  for (const TCase& c : cases) {
    std::optional<TScaling> scaling;
    std::string error;
    ASSERT_TRUE(ScalingOfWords(c.Words, &scaling, &error)) << c.Words << ": " << error;
    ASSERT_TRUE(scaling.has_value()) << c.Words;
    const TValue value = ApplyScaling(*scaling, c.Raw);
    EXPECT_EQ(ValueText(value), c.Shown) << c.Words;
    EXPECT_EQ(NumberText(value), c.Number) << c.Words;
    // The number shown is the number judged.
    double judged = 0;
    ASSERT_TRUE(JudgedNumber(value, &judged)) << c.Words;
    EXPECT_EQ(judged, std::strtod(c.Number.c_str(), nullptr)) << c.Words;
  }
}

TEST(ScalingTest, MalformedScalingSaysHowToWriteIt) {
  for (const char* words : {"span=0:27648:0", "span=0:0:0:100", "span=a:b:c:d", "factor=abc",
                            "offset=1e3", "span=0:27648:0:100 factor=2"}) {
    std::optional<TScaling> scaling;
    std::string error;
    EXPECT_FALSE(ScalingOfWords(words, &scaling, &error)) << words;
    EXPECT_FALSE(error.empty()) << words;
  }
}

}  // namespace
}  // namespace kelvarn
