#pragma once

#include <string>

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
  std::string Error;  // not empty: the entry yields no channel, for this reason
};

}  // namespace kelvarn
