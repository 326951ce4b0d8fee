#include "values/threshold.h"

#include <gtest/gtest.h>

#include <limits>

namespace kelvarn {
namespace {

// Each range with values on both sides of every bound: the ends belong to the range.
TEST(ThresholdTest, RangesAlertAsTheGuidelinesSay) {
  struct TCase {
    const char* Range;
    double Value;
    bool Alerts;
  };
  const TCase kCases[] = {
      {"10", -0.5, true},      {"10", 0, false},       {"10", 10, false},
      {"10", 10.01, true},     {"10:", 9.99, true},    {"10:", 10, false},
      {"10:", 1e30, false},    {"~:10", -1e30, false}, {"~:10", 10, false},
      {"~:10", 10.5, true},    {"10:20", 9, true},     {"10:20", 15, false},
      {"10:20", 21, true},     {"@10:20", 9, false},   {"@10:20", 10, true},
      {"@10:20", 20, true},    {"@10:20", 21, false},  {"-5.5:-1", -3, false},
      {"-5.5:-1", -0.5, true}, {"@~:0", -1, true},     {"@~:0", 0.25, false},
      {"0.5", 0.75, true},     {"+2:", 1, true},       {"@5", 5, true},
  };
  for (const TCase& c : kCases) {
    TRange range;
    ASSERT_TRUE(ParseRange(c.Range, &range)) << c.Range;
    EXPECT_EQ(RangeAlerts(range, c.Value), c.Alerts) << c.Range << " at " << c.Value;
    EXPECT_EQ(range.Text, c.Range);
  }
}

TEST(ThresholdTest, MalformedRangesAreRefused) {
  for (const char* text : {"", "abc", ":", "@", "~", "20:10", "1e3", "10:x", "1.2.3", "--1", "10 ",
                           "~:~", "@@1", "10::20", "."}) {
    TRange range;
    range.Text = "untouched";
    EXPECT_FALSE(ParseRange(text, &range)) << "'" << text << "'";
    EXPECT_EQ(range.Text, "untouched");
  }
}

TEST(ThresholdTest, EntryThresholdsComeAfterTheTypeWord) {
  TThresholds t = EntryThresholds("DB10.DBD4: Boiler temperature;C;Real warn=80 crit=~:95");
  ASSERT_TRUE(t.Warn && t.Crit);
  EXPECT_EQ(t.Warn->Text, "80");
  EXPECT_EQ(t.Crit->Text, "~:95");
  EXPECT_TRUE(t.Malformed.empty());

  // A later word of a kind wins; a malformed one is named and leaves the kind unset.
  t = EntryThresholds("MW10: Speed;rpm;Signed crit=5 crit=10: warn=fast");
  EXPECT_FALSE(t.Warn);
  ASSERT_TRUE(t.Crit);
  EXPECT_EQ(t.Crit->Text, "10:");
  EXPECT_EQ(t.Malformed, std::vector<std::string>{"warn=fast"});

  // Words in the name or the unit are not thresholds; nor is a word that only contains one.
  for (const char* text : {"MW10: warn=5;rpm;Int", "MW10: Speed;warn=5", "MW10: Speed",
                           "MW10: Speed;rpm;Int nowarn=5 Warn=5"}) {
    t = EntryThresholds(text);
    EXPECT_FALSE(t.Warn || t.Crit) << text;
    EXPECT_TRUE(t.Malformed.empty()) << text;
  }
  // The type word may be missing: the thresholds still count.
  EXPECT_TRUE(EntryThresholds("MW10: Speed;rpm;warn=5").Warn);
}

}  // namespace
}  // namespace kelvarn
