#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "values/value.h"

// Thresholds of an entry, for the monitors that judge a value themselves: "warn=RANGE" and
// "crit=RANGE" written after the entry's type word, each after a blank, e.g.
// "DB10.DBD4: Boiler temperature;C;Real warn=80 crit=95". A range is written as the plugin
// guidelines write it:
//   10      alert outside 0..10        10:     alert below 10
//   ~:10    alert above 10             10:20   alert outside 10..20
//   @10:20  alert inside 10..20 (the ends included)
// Pure functions; the dialects without a state of their own never look at them.
namespace kelvarn {

struct TRange {
  bool AlertInside = false;  // "@": alert when the value lies inside
  bool LowInfinite = false;  // "~" as the start
  double Low = 0;
  bool HighInfinite = false;  // nothing after the ":"
  double High = 0;
  std::string Text;  // as written, for the performance data and messages
};

// A plain decimal: an optional sign, digits, at most one "." with digits on at least one side
// ("-5", "2.5", ".5"); no exponent, no blanks. False (and *value untouched) for anything else.
bool ParsePlainDecimal(std::string_view text, double* value);

// Reads a range. False (and *range untouched) for anything else: an empty text, a number that is
// no plain decimal, a start above the end.
bool ParseRange(std::string_view text, TRange* range);

// True when `value` gives an alert under `range`.
bool RangeAlerts(const TRange& range, double value);

// A range as the lower and upper limits a monitor's channel knows: the value alerts below the
// minimum or above the maximum. The numbers as written ("10" gives 0 and 10, "10:" a minimum of
// 10, "~:10" a maximum of 10, "10:20" both). False for an "@" range, which alerts inside and has
// no such form.
struct TLimits {
  std::optional<std::string> Min;
  std::optional<std::string> Max;
};
bool RangeLimits(const TRange& range, TLimits* limits);

struct TThresholds {
  std::optional<TRange> Warn;
  std::optional<TRange> Crit;
  // The words "warn=..." or "crit=..." whose range cannot be read, as written.
  std::vector<std::string> Malformed;
};

// What a value's thresholds say of it.
enum class TThresholdState {
  Ok,        // no range alerts (or there are none)
  Warning,   // the warn= range alerts, the crit= range does not
  Critical,  // the crit= range alerts
  Unknown,   // a range is given, but the value is no number and cannot be judged
};

// Judges a value against the thresholds that could be read (Malformed words are not judged).
// Reals are judged as the decimal their full number shows (values/value_text.h).
TThresholdState JudgeThresholds(const TThresholds& thresholds, const TValue& value);

// The thresholds among blank-separated words: those that begin with "warn=" or "crit="; other
// words are not thresholds. A later word of the same kind wins over an earlier one.
TThresholds ThresholdsOfWords(std::string_view words);

// The thresholds of an entry text's type field (the text after its second ";"), as
// ThresholdsOfWords reads them; none without a second ";".
TThresholds EntryThresholds(std::string_view entry_text);

}  // namespace kelvarn
