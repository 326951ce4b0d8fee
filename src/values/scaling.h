#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "values/value.h"

// Scaling of an entry's value, written among its options as thresholds are: "factor=F" and
// "offset=O" (value = raw * F + O), or the two-point form of analog cards "span=RAWLO:RAWHI:LO:HI"
// (span=0:27648:0:100: a raw 13824 is 50). A scaled value is a decimal, and the thresholds judge
// it.
namespace kelvarn {

struct TScaling {
  double Factor = 1;
  double Offset = 0;
};

// The scaling among blank-separated option words: none when no word begins with "factor=",
// "offset=" or "span=". False, with *error saying what is wrong and how to write it, for a
// number that is no plain decimal, a span without four numbers or with equal raw ends, and
// span= beside factor= or offset=.
bool ScalingOfWords(std::string_view words, std::optional<TScaling>* scaling, std::string* error);

// The scaled value: a number becomes the computed double raw * Factor + Offset (its full number
// shows only the digits a double holds); a whole number under a factor of 1 and an offset of 0
// stays the exact whole number it is; a value that is no number or no number at all (a text)
// stays as it is.
TValue ApplyScaling(const TScaling& scaling, const TValue& value);

}  // namespace kelvarn
