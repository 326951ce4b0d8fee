#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "values/value.h"

// What the run learned of one entry: the bytes read and the value decoded from them, or the kind
// of error that left it without a value.
namespace kelvarn {

enum class TReadingError {
  None,
  InvalidAddress,   // a number of the address is no whole decimal number: nothing was read
  Library,          // the read failed: Code is the library's result
  ReconnectFailed,  // not read: the connection broke and connecting again failed with Code
  OutOfTime,        // not read: the run's time budget was used up
  BitNumber,        // a bit number beyond 0..7
  WrongWidth,       // the type needs another width than the address has
  TypeLength,       // a sized type word written wrong (String[0], String[300], no "]")
  InvalidDate,      // the bytes form no valid date or time (month 13, BCD digits above 9)
  InvalidValue,     // the bytes form no value of the type (a counter's BCD digit above 9, a
                    // STRING whose current length is above its maximum)
  BadScaling,       // a factor=, offset= or span= that cannot be read
  NoClock,          // an age with no controller clock to tell it against: a LOGO! has none
  ClockUnreadable,  // an age, and the controller clock could not be read at the run's start
  BadExpect,        // an expect= that is no hexadecimal value of the health entry's width
  ListRefused,      // a health entry: a list it needs was not read, as the controller does not
                    // give it or its answer could not be used (Code: the library's result,
                    // Detail: the list "0x0424")
  ListMalformed,    // a health entry: a list it needs came, but holds no record it can read
                    // (Detail: what is wrong)
};

struct TReading {
  TReadingError Error = TReadingError::None;
  // The library's result for Library and ReconnectFailed; the budget in milliseconds for
  // OutOfTime, which its text names.
  int Code = 0;
  // What is wrong with the bytes, in words, for InvalidDate and InvalidValue ("month 13").
  std::string Detail;
  std::vector<uint8_t> Bytes;  // the bytes read, when they were read
  TValue Value;                // when Error is None
  // A health entry's text beside its value ("STOP (internal); last transition ..."), in Detail,
  // and its named parts where a monitor shows them apart (the identity's order number, ...).
  std::vector<std::pair<std::string, std::string>> Fields;

  bool HasValue() const { return Error == TReadingError::None; }
  // The bytes came, whether or not they give a value.
  bool WasRead() const {
    switch (Error) {
      case TReadingError::InvalidAddress:
      case TReadingError::Library:
      case TReadingError::ReconnectFailed:
      case TReadingError::OutOfTime:
      case TReadingError::ListRefused:
        return false;
      default:
        return true;
    }
  }
};

}  // namespace kelvarn
