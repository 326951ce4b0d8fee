#include "values/value_text.h"

#include <charconv>

#include "values/real_text.h"

namespace kelvarn {

std::string ValueText(const TValue& value) {
  switch (value.Form) {
    case TValueForm::Unsigned:
      return std::to_string(value.Unsigned);
    case TValueForm::Signed:
      return std::to_string(value.Signed);
    case TValueForm::Single:
      return RealBitsText(value.RealBits);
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
    case TValueForm::Single: {
      const std::string text = RealBitsNumber(value.RealBits);
      if (text.empty()) return false;
      std::from_chars(text.data(), text.data() + text.size(), *number);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kelvarn
