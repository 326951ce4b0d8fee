#pragma once

#include <cstdint>
#include <vector>

#include "values/value.h"

// What the run learned of one entry: the bytes read and the value decoded from them, or the kind
// of error that left it without a value.
namespace kelvarn {

enum class TReadingError {
  None,
  InvalidAddress,  // a number of the address is no whole decimal number: nothing was read
  Library,         // the read failed: Code is the library's result
  ReconnectFailed,  // not read: the connection broke and connecting again failed with Code
  OutOfTime,       // not read: the run's time budget was used up
  BitNumber,       // a bit number beyond 0..7
  WrongWidth,      // the type needs another width than the address has
  BadScaling,      // a factor=, offset= or span= that cannot be read
};

struct TReading {
  TReadingError Error = TReadingError::None;
  int Code = 0;                // the library's result for Library
  std::vector<uint8_t> Bytes;  // the bytes read, when they were read
  TValue Value;                // when Error is None

  bool HasValue() const { return Error == TReadingError::None; }
  // The bytes came, whether or not they give a value.
  bool WasRead() const {
    return Error == TReadingError::None || Error == TReadingError::BitNumber ||
           Error == TReadingError::WrongWidth || Error == TReadingError::BadScaling;
  }
};

}  // namespace kelvarn
