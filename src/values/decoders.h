#pragma once

#include <cstdint>
#include <span>

#include "values/decode_context.h"
#include "values/value.h"
#include "values/value_type.h"

// The decode functions of the value types: pure functions from the bytes read for an entry (the
// first at its start address, as many as it reads) and the run's context to its value, or to the
// kind of error that leaves the bytes without one. Each sets *value only when it gives no error.
namespace kelvarn {

// The unsigned number of the bytes, most significant first.
uint64_t BigEndian(std::span<const uint8_t> bytes);

// The default type: a byte or word unsigned, a double word as a 32-bit two's-complement number.
TDecodeOutcome DecodeInt(TEntryWidth width, std::span<const uint8_t> bytes,
                         const TDecodeContext& context, TValue* value);
// Unsigned over all the bytes (a ULInt or LWord over eight).
TDecodeOutcome DecodeUnsigned(TEntryWidth width, std::span<const uint8_t> bytes,
                              const TDecodeContext& context, TValue* value);
// Two's complement of all the bytes: FF E7 is -25 as a word; eight bytes are an LInt.
TDecodeOutcome DecodeSigned(TEntryWidth width, std::span<const uint8_t> bytes,
                            const TDecodeContext& context, TValue* value);
// The hexadecimal digits read as one decimal number; NotANumber when a digit is above 9.
TDecodeOutcome DecodeBcd(TEntryWidth width, std::span<const uint8_t> bytes,
                         const TDecodeContext& context, TValue* value);
// A 32-bit IEEE 754 single of a double word, most significant byte first.
TDecodeOutcome DecodeReal(TEntryWidth width, std::span<const uint8_t> bytes,
                          const TDecodeContext& context, TValue* value);
// A 64-bit IEEE 754 double of eight bytes, most significant byte first (LReal).
TDecodeOutcome DecodeLReal(TEntryWidth width, std::span<const uint8_t> bytes,
                           const TDecodeContext& context, TValue* value);

// Durations as exact seconds:
// - LTime: eight bytes of signed nanoseconds (Scale 9);
// - Time: a double word of signed milliseconds (Scale 3);
// - Tod: a double word of milliseconds since midnight, 0 to 86399999 (Scale 3); more is
//   InvalidDate;
// - S5Time: a word of the time base in bits 12-13 (10 ms, 100 ms, 1 s, 10 s) and three BCD
//   digits in bits 0-11 (bits 14-15 are not part of it); a digit above 9 is InvalidValue.
TDecodeOutcome DecodeLTime(TEntryWidth width, std::span<const uint8_t> bytes,
                           const TDecodeContext& context, TValue* value);
TDecodeOutcome DecodeTime(TEntryWidth width, std::span<const uint8_t> bytes,
                          const TDecodeContext& context, TValue* value);
TDecodeOutcome DecodeTod(TEntryWidth width, std::span<const uint8_t> bytes,
                         const TDecodeContext& context, TValue* value);
TDecodeOutcome DecodeS5Time(TEntryWidth width, std::span<const uint8_t> bytes,
                            const TDecodeContext& context, TValue* value);

// Dates as their age: the controller clock of the context minus the date, in exact seconds
// (negative for a date ahead of the clock). Without the clock: NoClock (the controller has none)
// or ClockUnreadable. A date that is none (a field out of range, a BCD digit above 9) is
// InvalidDate, whether or not the clock was read.
// - DT: eight BCD bytes: year (90..99 are 1990..1999, 00..89 are 2000..2089), month, day, hour,
//   minute, second, the milliseconds' hundreds and tens, then their units in the high nibble of
//   the last byte (the weekday in its low nibble is not part of the age). Scale 3.
// - DTL: twelve bytes: year (two bytes, 1970..2554), month, day, weekday (not part of the age),
//   hour, minute, second, nanoseconds (four bytes, up to 999999999). Scale 9; Scale 6 (the
//   nanoseconds' last three digits dropped) for an age beyond 292 years, which nine decimals
//   cannot hold.
// - Date: a word of days since 1990-01-01, up to 65378 (2168-12-31). Scale 3.
TDecodeOutcome DecodeDtAge(TEntryWidth width, std::span<const uint8_t> bytes,
                           const TDecodeContext& context, TValue* value);
TDecodeOutcome DecodeDtlAge(TEntryWidth width, std::span<const uint8_t> bytes,
                            const TDecodeContext& context, TValue* value);
TDecodeOutcome DecodeDateAge(TEntryWidth width, std::span<const uint8_t> bytes,
                             const TDecodeContext& context, TValue* value);

// An S7 STRING: its maximum length, its current length, then the characters. The value is the
// text of the current length's characters, control characters filtered as names are. A current
// length above the maximum, or above the characters read, is InvalidValue.
TDecodeOutcome DecodeString(TEntryWidth width, std::span<const uint8_t> bytes,
                            const TDecodeContext& context, TValue* value);

// A counter of an S7-300/400 as its read answers it: a word of three BCD digits, the count 0 to
// 999 (00 42 counts 42). A digit above 9, or anything in the top four bits, is InvalidValue.
TDecodeOutcome DecodeCounter(TEntryWidth width, std::span<const uint8_t> bytes,
                             const TDecodeContext& context, TValue* value);

// Bit `bit` (0..7) of the byte: 0 or 1.
TValue DecodeBit(uint8_t byte, int32_t bit);

}  // namespace kelvarn
