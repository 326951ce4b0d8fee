#include "values/value_text.h"

#include <charconv>

#include "values/real_text.h"

namespace kelvarn {
namespace {

constexpr size_t kDecimalsCut = 3;

// The exact decimal of `units` times 10^-scale, trailing fraction zeros dropped.
std::string DecimalNumber(int64_t units, int scale) {
  const bool negative = units < 0;
  // The magnitude as unsigned: the most negative units have no positive counterpart in int64.
  const uint64_t magnitude =
      negative ? ~static_cast<uint64_t>(units) + 1 : static_cast<uint64_t>(units);
  const std::string digits = std::to_string(magnitude);
  const size_t places = scale > 0 ? static_cast<size_t>(scale) : 0;
  std::string whole = "0";
  std::string fraction;
  if (digits.size() > places) {
    whole = digits.substr(0, digits.size() - places);
    fraction = digits.substr(digits.size() - places);
  } else {
    fraction = std::string(places - digits.size(), '0') + digits;
  }
  const size_t last = fraction.find_last_not_of('0');
  fraction.resize(last == std::string::npos ? 0 : last + 1);
  const std::string text = fraction.empty() ? whole : whole + "." + fraction;
  return (negative && magnitude != 0 ? "-" : "") + text;
}

// A decimal's value text as a Real's: cut (never rounded) after the third decimal.
std::string CutDecimals(std::string text) {
  const size_t dot = text.find('.');
  if (dot != std::string::npos && text.size() > dot + 1 + kDecimalsCut) {
    text.resize(dot + 1 + kDecimalsCut);
  }
  return text;
}

}  // namespace

std::string ValueText(const TValue& value) {
  switch (value.Form) {
    case TValueForm::Unsigned:
      return std::to_string(value.Unsigned);
    case TValueForm::Signed:
      return std::to_string(value.Signed);
    case TValueForm::Single:
      return RealBitsText(value.RealBits);
    case TValueForm::Double:
      return DoubleBitsText(value.DoubleBits);
    case TValueForm::Decimal:
      return CutDecimals(DecimalNumber(value.Signed, value.Scale));
    case TValueForm::Text:
      return value.Text;
    case TValueForm::NotANumber:
      return "-1";
    case TValueForm::None:
      break;
  }
  return std::string();
}

std::string NumberText(const TValue& value) {
  switch (value.Form) {
    case TValueForm::Single:
      return RealBitsNumber(value.RealBits);
    case TValueForm::Double:
      return value.Computed ? DoubleBitsShortest(value.DoubleBits)
                            : DoubleBitsNumber(value.DoubleBits);
    case TValueForm::Decimal:
      return DecimalNumber(value.Signed, value.Scale);
    case TValueForm::Text:
    case TValueForm::NotANumber:
    case TValueForm::None:
      return std::string();
    default:
      return ValueText(value);
  }
}

bool JudgedNumber(const TValue& value, double* number) {
  switch (value.Form) {
    case TValueForm::Unsigned:
      *number = static_cast<double>(value.Unsigned);
      return true;
    case TValueForm::Signed:
      *number = static_cast<double>(value.Signed);
      return true;
    case TValueForm::Single:
    case TValueForm::Double:
    case TValueForm::Decimal: {
      // The number the full text shows, so that a value shown as 21.3 is judged as 21.3.
      const std::string text = NumberText(value);
      if (text.empty()) return false;
      std::from_chars(text.data(), text.data() + text.size(), *number);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kelvarn
