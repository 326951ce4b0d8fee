#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>

// A value decoded from the bytes of an entry, typed as what it is. The texts the dialects show
// are formatted from it once (values/value_text.h); nothing parses them back.
namespace kelvarn {

enum class TValueForm {
  None,        // nothing decoded
  Unsigned,    // Unsigned holds it (bits as 0 or 1)
  Signed,      // Signed holds it
  Single,      // a 32-bit IEEE 754 number; RealBits holds its bit pattern
  Double,      // a 64-bit IEEE 754 number (an LReal, a scaled value); DoubleBits holds its pattern
  Decimal,     // an exact decimal: Signed units of 10^-Scale (1500 with Scale 3 is 1.5 s)
  Text,        // a text (a STRING); no number
  NotANumber,  // digits that are no number (a BCD digit above 9)
};

struct TValue {
  TValueForm Form = TValueForm::None;
  uint64_t Unsigned = 0;
  int64_t Signed = 0;
  // Kept as the controller's bit pattern, never as a float: passing a signalling NaN through a
  // floating-point register may turn it into a quiet one on some targets (x87 on 32-bit Windows).
  uint32_t RealBits = 0;
  uint64_t DoubleBits = 0;
  int Scale = 0;
  std::string Text;
  // A Double computed from the controller's value (a scaled value) rather than read as it
  // stands: only the digits that tell it from its neighbours hold, its full number shows no more.
  bool Computed = false;
};

inline TValue UnsignedValue(uint64_t value) {
  TValue result;
  result.Form = TValueForm::Unsigned;
  result.Unsigned = value;
  return result;
}

inline TValue SignedValue(int64_t value) {
  TValue result;
  result.Form = TValueForm::Signed;
  result.Signed = value;
  return result;
}

// A 32-bit IEEE 754 number by its bit pattern.
inline TValue SingleValue(uint32_t bits) {
  TValue result;
  result.Form = TValueForm::Single;
  result.RealBits = bits;
  return result;
}

inline TValue DoubleValue(double value) {
  TValue result;
  result.Form = TValueForm::Double;
  result.DoubleBits = std::bit_cast<uint64_t>(value);
  return result;
}

// A double computed from the controller's value: a scaled value.
inline TValue ComputedValue(double value) {
  TValue result = DoubleValue(value);
  result.Computed = true;
  return result;
}

inline TValue DecimalValue(int64_t units, int scale) {
  TValue result;
  result.Form = TValueForm::Decimal;
  result.Signed = units;
  result.Scale = scale;
  return result;
}

// Digits that are no number (a BCD digit above 9).
inline TValue NotANumberValue() {
  TValue result;
  result.Form = TValueForm::NotANumber;
  return result;
}

inline TValue TextValue(std::string text) {
  TValue result;
  result.Form = TValueForm::Text;
  result.Text = std::move(text);
  return result;
}

}  // namespace kelvarn
