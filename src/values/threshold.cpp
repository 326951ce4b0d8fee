#include "values/threshold.h"

#include <cstdlib>

#include "values/value_text.h"
#include "values/value_type.h"

namespace kelvarn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParsePlainDecimal(std::string_view text, double* value) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  size_t digits = 0;
  bool dot = false;
  for (; at < text.size(); ++at) {
    if (IsDigit(text[at])) {
      ++digits;
    } else if (text[at] == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // strtod reads the same digits; the text was checked to be a plain decimal, so the locale's
  // decimal separator cannot matter for anything but "." (the C locale is never changed here).
  *value = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

bool ParseRange(std::string_view text, TRange* range) {
  TRange parsed;
  parsed.Text = std::string(text);
  std::string_view rest = text;
  if (rest.starts_with("@")) {
    parsed.AlertInside = true;
    rest.remove_prefix(1);
  }
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    // "10" means 0..10.
    if (!ParsePlainDecimal(rest, &parsed.High)) return false;
  } else {
    const std::string_view start = rest.substr(0, colon);
    const std::string_view end = rest.substr(colon + 1);
    if (start == "~") {
      parsed.LowInfinite = true;
    } else if (!start.empty() && !ParsePlainDecimal(start, &parsed.Low)) {
      return false;
    }
    if (end.empty()) {
      parsed.HighInfinite = true;
      // ":" alone names no bound at all.
      if (start.empty()) return false;
    } else if (!ParsePlainDecimal(end, &parsed.High)) {
      return false;
    }
  }
  if (!parsed.LowInfinite && !parsed.HighInfinite && parsed.Low > parsed.High) return false;
  *range = parsed;
  return true;
}

bool RangeAlerts(const TRange& range, double value) {
  const bool inside =
      (range.LowInfinite || value >= range.Low) && (range.HighInfinite || value <= range.High);
  return range.AlertInside ? inside : !inside;
}

bool RangeLimits(const TRange& range, TLimits* limits) {
  if (range.AlertInside) return false;
  TLimits found;
  const std::string& text = range.Text;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    found.Min = "0";
    found.Max = text;
  } else {
    const std::string start = text.substr(0, colon);
    const std::string end = text.substr(colon + 1);
    if (start != "~") found.Min = start.empty() ? "0" : start;
    if (!end.empty()) found.Max = end;
  }
  *limits = found;
  return true;
}

TThresholdState JudgeThresholds(const TThresholds& thresholds, const TValue& value) {
  if (!thresholds.Warn && !thresholds.Crit) return TThresholdState::Ok;
  double number = 0;
  if (!JudgedNumber(value, &number)) return TThresholdState::Unknown;
  if (thresholds.Crit && RangeAlerts(*thresholds.Crit, number)) return TThresholdState::Critical;
  if (thresholds.Warn && RangeAlerts(*thresholds.Warn, number)) return TThresholdState::Warning;
  return TThresholdState::Ok;
}

TThresholds ThresholdsOfWords(std::string_view words) {
  TThresholds thresholds;
  std::string_view rest = words;
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    std::optional<TRange>* slot = word.starts_with("warn=")   ? &thresholds.Warn
                                  : word.starts_with("crit=") ? &thresholds.Crit
                                                              : nullptr;
    if (slot == nullptr) continue;
    TRange range;
    if (ParseRange(word.substr(5), &range)) {
      *slot = range;
    } else {
      thresholds.Malformed.emplace_back(word);
    }
  }
  return thresholds;
}

TThresholds EntryThresholds(std::string_view entry_text) {
  return ThresholdsOfWords(TypeField(entry_text));
}

}  // namespace kelvarn
