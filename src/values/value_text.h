#pragma once

#include <string>

#include "values/value.h"

// The texts of a decoded value, formatted from it once.
namespace kelvarn {

// The value text the PRTG dialects show: plain decimal for whole numbers, a Real as
// RealBitsText gives it (cut after its third decimal; INF, NAN, -1 for a signalling NaN), "-1" for
// BCD digits that are no number.
std::string ValueText(const TValue& value);

// The value in full as a plain decimal: whole numbers exactly, a Real as the shortest decimal
// that reads back as the same single, a computed (scaled) double with the fewest significant
// digits that read back as the same double. Empty for a value that is no number (a Real INF or NaN,
// BCD digits above 9): a monitor that graphs or judges the number gets none.
std::string NumberText(const TValue& value);

// The value as the number that is judged against thresholds: the number NumberText shows (a Real
// as its shortest decimal, so that a range ending at 21.3 judges a value shown as 21.3 as equal).
// False when NumberText is empty.
bool JudgedNumber(const TValue& value, double* number);

}  // namespace kelvarn
