#pragma once

#include <cstdint>
#include <string>

#include "common/channel.h"
#include "plc/entry_address.h"

// The value decoding of one entry just read: its width from its area code, its type from the
// keywords of its entry text, its value from the bytes read, and its channel name and unit from
// the entry text.
namespace kelvarn {

// The value type of an entry of the given width from the type keywords of its entry text: "Int",
// "DInt", "Bcd", "Real", "Signed" (two's complement of the entry's width) or "Unsigned" (a double
// word as 0 to 4294967295; a byte or word as Int). A byte knows no Real and no DInt spelling; a
// word typed Real gives "Real", which DecodeChannel refuses.
std::string ValueType(TEntryWidth width, const std::string& entry_text);

// Decodes an entry from the bytes read for it: `bytes` holds at least entry.Bytes() bytes, the
// first being the byte at the entry's start address. A pure function: the same entry and bytes
// always give the same channel; an entry that yields none gives the reason in TChannel::Error.
TChannel DecodeChannel(const TEntryAddress& entry, const uint8_t* bytes);

}  // namespace kelvarn
