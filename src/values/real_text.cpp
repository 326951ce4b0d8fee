#include "values/real_text.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace kelvarn {
namespace {

constexpr int kSignificantDigits = 15;
constexpr size_t kShownDecimals = 3;

// The digits of a magnitude that to_chars wrote in scientific notation ("d.ddde+XX", or "de+XX"),
// without trailing zeros (d1 d2 ... as in d1.d2...), and the power of ten of the first one.
void SplitScientific(const std::string& text, std::string* digits, int* exponent) {
  const size_t e = text.find('e');
  digits->assign(1, text[0]);
  if (e > 2) digits->append(text, 2, e - 2);
  *exponent = std::stoi(text.substr(e + 1));
  const size_t last = digits->find_last_not_of('0');
  digits->resize(last == std::string::npos ? 1 : last + 1);
}

// The magnitude of a finite, nonzero value rounded to 15 significant digits, split as
// SplitScientific does. The rounding is done by the standard library's exact conversion, so it
// works on the true binary value and not on a float approximation of it.
void RoundedDigits(double magnitude, std::string* digits, int* exponent) {
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, kSignificantDigits - 1);
  SplitScientific(std::string(buffer, result.ptr), digits, exponent);
}

// Fixed notation of the digits, its fraction cut after `decimals` places.
std::string FixedText(bool negative, const std::string& digits, int exponent,
                      size_t decimals = kShownDecimals) {
  std::string whole;
  std::string fraction;
  if (exponent >= 0) {
    const size_t whole_length = static_cast<size_t>(exponent) + 1;
    whole = digits.substr(0, whole_length);
    whole.resize(whole_length, '0');
    if (digits.size() > whole_length) fraction = digits.substr(whole_length);
  } else {
    whole = "0";
    fraction = std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  if (fraction.size() > decimals) fraction.resize(decimals);
  std::string text = negative ? "-" : "";
  text += whole;
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

}  // namespace

uint32_t PlcRealBits(const uint8_t bytes[4]) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

float PlcRealToFloat(const uint8_t bytes[4]) { return std::bit_cast<float>(PlcRealBits(bytes)); }

std::string RealValueText(float value) { return RealBitsText(std::bit_cast<uint32_t>(value)); }

std::string RealBitsNumber(uint32_t bits) {
  if (((bits >> 23) & 0xFF) == 0xFF) return std::string();
  if ((bits & 0x7FFFFFFF) == 0) return "0";
  // The single itself, not a double near it: the shortest text that gives back its bits.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<float>(bits),
                                    std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string DoubleBitsText(uint64_t bits) {
  const bool negative = (bits >> 63) != 0;
  const uint64_t exponent_bits = (bits >> 52) & 0x7FF;
  const uint64_t fraction_bits = bits & 0xFFFFFFFFFFFFFull;
  if (exponent_bits == 0x7FF) {
    if (fraction_bits == 0) return negative ? "-INF" : "INF";
    return (fraction_bits & (uint64_t{1} << 51)) != 0 ? "NAN" : "-1";
  }
  if (exponent_bits == 0 && fraction_bits == 0) return "0";
  std::string digits;
  int exponent = 0;
  RoundedDigits(std::fabs(std::bit_cast<double>(bits)), &digits, &exponent);
  return FixedText(negative, digits, exponent);
}

std::string DoubleBitsNumber(uint64_t bits) {
  if (((bits >> 52) & 0x7FF) == 0x7FF) return std::string();
  if ((bits & 0x7FFFFFFFFFFFFFFFull) == 0) return "0";
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<double>(bits),
                                    std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string DoubleBitsShortest(uint64_t bits) {
  if (((bits >> 52) & 0x7FF) == 0x7FF) return std::string();
  if ((bits & 0x7FFFFFFFFFFFFFFFull) == 0) return "0";
  // Scientific notation without a precision gives the fewest significant digits that read back
  // as the same double; fixed notation would give every integer digit of its binary value.
  const double magnitude = std::fabs(std::bit_cast<double>(bits));
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  std::string digits;
  int exponent = 0;
  SplitScientific(std::string(buffer, result.ptr), &digits, &exponent);
  return FixedText((bits >> 63) != 0, digits, exponent, std::string::npos);
}

std::string RealBitsText(uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const uint32_t exponent_bits = (bits >> 23) & 0xFF;
  const uint32_t fraction_bits = bits & 0x7FFFFF;
  if (exponent_bits == 0xFF) {
    if (fraction_bits == 0) return negative ? "-INF" : "INF";
    // A signalling NaN has no value at all; the channel shows -1 as for any failed decoding.
    return (fraction_bits & 0x400000) != 0 ? "NAN" : "-1";
  }
  if (exponent_bits == 0 && fraction_bits == 0) return "0";
  // Widening to double is exact, so the digits are those of the controller's value.
  const double magnitude = std::fabs(static_cast<double>(std::bit_cast<float>(bits)));
  std::string digits;
  int exponent = 0;
  RoundedDigits(magnitude, &digits, &exponent);
  return FixedText(negative, digits, exponent);
}

}  // namespace kelvarn
