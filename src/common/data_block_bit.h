#pragma once

#include <string_view>

// The one written form of a bit in a data block, "DBn.DBXb.i": block n, byte b, bit i of 0..7.
// The profile reader accepts a "DBX" line only in this form; the profile checker tells the other
// forms apart to say what is wrong with them.
namespace kelvarn {

enum class TDataBlockBitShape {
  NotDataBlockBit,  // no "DBX" in the address
  Valid,            // DBn.DBXb.i with i one digit 0 to 7
  NoBitNumber,      // DBn.DBXb: the bit number after a dot is missing
  BadBitNumber,     // DBn.DBXb.i with i not one digit 0 to 7 (8, 9, 10, 03)
  Malformed,        // any other address holding "DBX"
};

// The shape of an address as written in a profile line: the text after "* " up to, not
// including, the first ":". Blanks count as characters, so "DB1.DBX0.1 " is Malformed.
TDataBlockBitShape DataBlockBitShape(std::string_view address);

// The address part of an entry line ("* " and the address up to its first ":"), or empty when the
// line holds no ":".
std::string_view EntryLineAddress(std::string_view line);

}  // namespace kelvarn
