#pragma once

#include <cstdint>
#include <span>

#include "values/decode_context.h"
#include "values/parsed_entry.h"
#include "values/reading.h"

// The decoding of an entry just read.
namespace kelvarn {

// The reading of an entry from the bytes read for it (at least parsed.Bytes of them, the first at
// its start address) in the run's context (the controller clock, for ages): the bytes and their
// value, the entry's shape error with the bytes, or the error its type finds in the bytes (an
// invalid date, no clock to tell an age against) with the bytes. A pure function: the same entry,
// bytes and context always give the same reading.
TReading DecodeReading(const TParsedEntry& parsed, std::span<const uint8_t> bytes,
                       const TDecodeContext& context);

}  // namespace kelvarn
