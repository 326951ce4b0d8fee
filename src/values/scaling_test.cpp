#include "values/scaling.h"

#include <gtest/gtest.h>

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
