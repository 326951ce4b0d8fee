#pragma once

#include <string>

#include "common/threshold.h"

// What one entry yields for the result document: a channel, or the reason it yields none. The
// reads and the decoding produce it; the document renders it.
namespace kelvarn {

// Whether a channel's value is a decimal number. The XML dialect marks such channels so that the
// monitor keeps their fraction; the choice follows the entry's type, never the value text.
enum class TValueKind { Whole, Real };

struct TChannel {
  std::string Name;
  std::string Value;
  std::string Unit;
  TValueKind Kind = TValueKind::Whole;
  // The value in full as a plain decimal, for monitors that graph and judge the number itself:
  // the Value text for whole numbers and bits, every digit a Real needs (Value cuts a Real after
  // the third decimal); empty when the value is no number (a Real INF or NaN).
  std::string Number;
  TThresholds Limits;  // the entry's thresholds
  std::string Error;   // not empty: the entry yields no channel, for this reason
};

}  // namespace kelvarn
