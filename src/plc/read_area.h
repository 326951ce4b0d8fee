#pragma once

#include <cstdint>
#include <string>

#include "common/run_context.h"
#include "plc/entry_address.h"

// One entry's read as the trace and the document show it: the request line, the library's result
// judged, the bytes dumped and decoded into the entry's channel.
namespace kelvarn {

// The request line of an entry: "Get MW: Start=10, Items=2, Size=2", with "DBase=<n>," ahead of
// the area code for data blocks.
std::string GetLine(const TEntryAddress& entry);

// Reads the entry's bytes with one library read of its area into `buffer` (at least entry.Bytes()
// bytes). Returns the library's result code.
int ReadEntryBytes(TRunContext& ctx, const TEntryAddress& entry, uint8_t* buffer);

// Shows the result of an entry's read: a failure is judged and reported by CheckResult; on
// success the bytes are dumped and decoded into the entry's channel.
void ShowEntryRead(TRunContext& ctx, const TEntryAddress& entry, int code, const uint8_t* bytes);

// Sets ctx.DumpHex to the bytes as "HH " pairs padded with " .." to at least 40 characters, and
// traces "DMP " with it; an empty dump is not traced.
void DumpBytes(TRunContext& ctx, const uint8_t* bytes, int32_t count);

}  // namespace kelvarn
