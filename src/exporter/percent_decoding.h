#pragma once

#include <cstddef>

// Percent-decoding of the parts of a request's target (RFC 3986, section 2.1), strictly: a "%"
// must be followed by two hexadecimal digits.
namespace kelvarn {

// Decodes the NUL-terminated `text` in place ("%41" becomes "A"; every other byte stays, "+"
// included) and sets *length to the decoded length; the result is NUL-terminated and never longer
// than the input. Returns false, with `text` unchanged and *length its own length, when a "%" is
// not followed by two hexadecimal digits.
bool PercentDecodeInPlace(char* text, std::size_t* length);

}  // namespace kelvarn
