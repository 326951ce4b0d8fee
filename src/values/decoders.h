#pragma once

#include <cstdint>
#include <span>

#include "values/value.h"
#include "values/value_type.h"

// The decode functions of the value types: pure functions from the bytes read for an entry (the
// first at its start address, as many as its width reads) to its value.
namespace kelvarn {

// The unsigned number of the bytes, most significant first.
uint64_t BigEndian(std::span<const uint8_t> bytes);

// The default type: a byte or word unsigned, a double word as a 32-bit two's-complement number.
void DecodeInt(TEntryWidth width, std::span<const uint8_t> bytes, TValue* value);
// Unsigned over the whole width.
void DecodeUnsigned(TEntryWidth width, std::span<const uint8_t> bytes, TValue* value);
// Two's complement of the width: FF E7 is -25 as a word.
void DecodeSigned(TEntryWidth width, std::span<const uint8_t> bytes, TValue* value);
// The hexadecimal digits read as one decimal number; NotANumber when a digit is above 9.
void DecodeBcd(TEntryWidth width, std::span<const uint8_t> bytes, TValue* value);
// A 32-bit IEEE 754 single of a double word, most significant byte first.
void DecodeReal(TEntryWidth width, std::span<const uint8_t> bytes, TValue* value);

// Bit `bit` (0..7) of the byte: 0 or 1.
TValue DecodeBit(uint8_t byte, int32_t bit);

}  // namespace kelvarn
