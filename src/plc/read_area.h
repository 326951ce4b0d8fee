#pragma once

#include <cstdint>

#include "common/run_context.h"

namespace kelvarn {

// Reads the current entry (ctx.AreaCode, ctx.EntryText) from the controller: traces the request,
// reads `item_count` bytes from `start` of the area, judges the result, dumps `size` bytes and
// decodes them into the entry's channel. A failed read is reported and ends the call.
void ReadArea(TRunContext& ctx, int32_t start, int32_t item_count, int32_t size, int32_t db_number);

// Sets ctx.DumpHex to the bytes as "HH " pairs padded with " .." to at least 40 characters, and
// traces "DMP " with it; an empty dump is not traced.
void DumpBytes(TRunContext& ctx, const uint8_t* bytes, int32_t count);

}  // namespace kelvarn
