// Date arithmetic on the proleptic Gregorian calendar, shared by the S7 library (weekday and day
// of the year of the controller clock) and the sensor (date-time values of the clock read).
//
// Header-only and free of any other code of the tree: the sensor reaches the library only through
// the Cli_ interface, so it must not link the library's internals to share this; both compile
// these few lines into themselves instead.
#ifndef KELVARN_CALENDAR_CIVIL_DAYS_H_
#define KELVARN_CALENDAR_CIVIL_DAYS_H_

#include <cstdint>

namespace kelvarn::calendar {

constexpr bool IsLeapYear(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The days of a month (1..12) of a year.
constexpr int DaysInMonth(int64_t year, int64_t month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1970 to a date (month 1..12, day 1..31), negative before it: the
// well-known civil-days method, counting 400-year eras of 146097 days from 1 March 0000.
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// 30 December 1899, day 0 of the controllers' date-time values, counted from 1 January 1970.
inline constexpr int64_t kDateTimeEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace kelvarn::calendar

#endif  // KELVARN_CALENDAR_CIVIL_DAYS_H_
