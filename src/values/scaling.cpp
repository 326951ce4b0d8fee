#include "values/scaling.h"

#include <vector>

#include "values/threshold.h"
#include "values/value_text.h"

namespace kelvarn {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

constexpr const char* kSpanForm =
    "write span=RAWLO:RAWHI:LO:HI with two different raw ends, e.g. span=0:27648:0:100";

}  // namespace

bool ScalingOfWords(std::string_view words, std::optional<TScaling>* scaling, std::string* error) {
  std::optional<double> factor;
  std::optional<double> offset;
  std::optional<TScaling> span;
  for (std::string_view word : Split(words, ' ')) {
    double number = 0;
    if (word.starts_with("factor=") || word.starts_with("offset=")) {
      if (!ParsePlainDecimal(word.substr(7), &number)) {
        *error =
            "'" + std::string(word) + "' is no scaling: write a plain decimal, e.g. factor=0.1";
        return false;
      }
      (word[0] == 'f' ? factor : offset) = number;
    } else if (word.starts_with("span=")) {
      const std::vector<std::string_view> parts = Split(word.substr(5), ':');
      double ends[4] = {};
      bool read = parts.size() == 4;
      for (size_t i = 0; read && i < 4; ++i) read = ParsePlainDecimal(parts[i], &ends[i]);
      if (!read || ends[0] == ends[1]) {
        *error = "'" + std::string(word) + "' is no scaling: " + kSpanForm;
        return false;
      }
      TScaling two_points;
      two_points.Factor = (ends[3] - ends[2]) / (ends[1] - ends[0]);
      two_points.Offset = ends[2] - ends[0] * two_points.Factor;
      span = two_points;
    }
  }
  if (span && (factor || offset)) {
    *error = "span= and factor= or offset= scale the same value twice: write one of them";
    return false;
  }
  if (span) {
    *scaling = span;
  } else if (factor || offset) {
    *scaling = TScaling{factor.value_or(1), offset.value_or(0)};
  } else {
    scaling->reset();
  }
  return true;
}

TValue ApplyScaling(const TScaling& scaling, const TValue& value) {
  if (value.Form == TValueForm::Text || value.Form == TValueForm::NotANumber ||
      value.Form == TValueForm::None) {
    return value;
  }
  // A whole number scaled by nothing stays exact: a double holds no more than 53 bits of it.
  const bool whole = value.Form == TValueForm::Unsigned || value.Form == TValueForm::Signed;
  if (whole && scaling.Factor == 1 && scaling.Offset == 0) return value;
  // Integers as they are; Reals, doubles and decimals as the number their full text shows; INF
  // and NaN, which have no such number, pass as themselves.
  double raw = 0;
  if (!JudgedNumber(value, &raw)) {
    raw = value.Form == TValueForm::Single
              ? static_cast<double>(std::bit_cast<float>(value.RealBits))
              : std::bit_cast<double>(value.DoubleBits);
  }
  return ComputedValue(raw * scaling.Factor + scaling.Offset);
}

}  // namespace kelvarn
