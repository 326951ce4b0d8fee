#pragma once

#include <cstdint>
#include <string>

#include "common/run_context.h"
#include "output/document.h"

// The value decoding of one entry just read: its width from AreaCode, its type from the keywords
// of EntryText, its value from the bytes read, and its channel name and unit from EntryText.
namespace kelvarn {

// What one entry decodes to: a channel, or (Error not empty) the reason it yields none.
struct TChannel {
  std::string Name;
  std::string Value;
  std::string Unit;
  TValueKind Kind = TValueKind::Whole;
  std::string Error;
};

// Decodes the current entry (ctx.AreaCode, ctx.EntryText, ctx.BitNumber) from the bytes read and
// their dump (ctx.DumpHex). `read_buffer` must hold at least the entry's width in bytes: 1 for a
// byte or a bit, 2 for a word, 4 for a double word. `db_number` is -1 for areas other than a data
// block. Changes nothing; a dump shorter than the width reads as missing digits, never past its
// end.
TChannel DecodeChannel(const TRunContext& ctx, const uint8_t* read_buffer, int32_t db_number);

// Decodes the current entry and emits its channel, or reports why it yields none as a read error
// of the entry.
void DecodeEntry(TRunContext& ctx, const uint8_t* read_buffer, int32_t db_number);

}  // namespace kelvarn
