#pragma once

#include <cstdint>
#include <span>

#include "values/entry_spec.h"
#include "values/reading.h"

// The decoding of an entry just read.
namespace kelvarn {

// The reading of an entry from the bytes read for it (at least spec.Bytes of them, the first at
// its start address): the bytes and their value, or the entry's shape error with the bytes. A
// pure function: the same entry and bytes always give the same reading.
TReading DecodeReading(const TEntrySpec& spec, std::span<const uint8_t> bytes);

}  // namespace kelvarn
