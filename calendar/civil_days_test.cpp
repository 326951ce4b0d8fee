#include "civil_days.h"

#include <gtest/gtest.h>

namespace kelvarn::calendar {
namespace {

TEST(CivilDays, DaysFromCivilAroundEpochsAndLeapDays) {
  struct Case {
    int64_t year, month, day, days;
  } cases[] = {
      {1970, 1, 1, 0},      {1969, 12, 31, -1},  {1899, 12, 30, -25569},
      {2000, 2, 29, 11016}, {2000, 3, 1, 11017}, {1900, 3, 1, -25508},
      {2024, 2, 29, 19782}, {1, 1, 1, -719162},  {9999, 12, 31, 2932896},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days)
        << c.year << "-" << c.month << "-" << c.day;
  }
  // 1900 is no leap year: 28 February is followed by 1 March.
  EXPECT_EQ(DaysFromCivil(1900, 3, 1) - DaysFromCivil(1900, 2, 28), 1);
}

TEST(CivilDays, LeapYears) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
}

}  // namespace
}  // namespace kelvarn::calendar
