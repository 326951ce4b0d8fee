#pragma once

#include <cstdint>
#include <string>

// The controller's Real: a 32-bit IEEE 754 single stored most significant byte first, and the
// text the channels show for it.
namespace kelvarn {

// The bit pattern b0 * 2^24 + b1 * 2^16 + b2 * 2^8 + b3 of the four bytes as the controller holds
// them. Reads exactly four bytes.
uint32_t PlcRealBits(const uint8_t bytes[4]);

// The single whose bit pattern PlcRealBits gives.
float PlcRealToFloat(const uint8_t bytes[4]);

// The value text of a Real channel:
//  - "0" for both zeros, "INF" and "-INF" for the infinities, "NAN" for a quiet NaN (never
//    signed) and "-1" for a signalling NaN (exponent all ones, highest fraction bit clear);
//  - otherwise the exact value rounded to 15 significant digits, trailing fraction zeros and a
//    bare "." dropped, always in fixed notation with "." as decimal separator, then cut (never
//    rounded) after the third decimal. Magnitudes that would need an exponent keep their true
//    size: 1E20 shows all its integer digits, 1E-5 shows "0.000" (and a tiny negative "-0.000").
// Locale-independent.
std::string RealValueText(float value);

// The value of a Real in full, for monitors that graph and judge the number itself: the shortest
// plain decimal ("." as separator, never an exponent) that reads back as the same single, e.g.
// "21.3" for the single nearest 21.3, "0.00001" for 1E-5, all integer digits for 1E20; "0" for
// both zeros. Empty for the infinities and NaNs, which are no number. Locale-independent.
std::string RealBitsNumber(uint32_t bits);

// The same text from the single's bit pattern. Callers holding the controller's bytes use this:
// passing a signalling NaN through a floating-point register may quietly turn it into a quiet
// one on some targets (x87 on 32-bit Windows), which would change its text.
std::string RealBitsText(uint32_t bits);

// The same two texts for a 64-bit IEEE 754 double given by its bit pattern (an LReal, a scaled
// value): the value text by the same rules as a Real's (15 significant digits, fixed notation, cut
// after the third decimal; "-1" for a signalling NaN), the full number as the shortest decimal
// that reads back as the same double (empty for the infinities and NaNs).
std::string DoubleBitsText(uint64_t bits);
std::string DoubleBitsNumber(uint64_t bits);

// The full number of a double that was computed rather than read (a scaled value): the fewest
// significant digits that read back as the same double, as a plain decimal ("." as separator,
// never an exponent), the places beyond them zeros: 2^64 as "18446744073709552000", never as the
// "18446744073709551616" of its binary value, which would claim digits the computation does not
// hold. "0" for both zeros; empty for the infinities and NaNs. Locale-independent.
std::string DoubleBitsShortest(uint64_t bits);

}  // namespace kelvarn
