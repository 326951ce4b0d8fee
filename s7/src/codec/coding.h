// Coding primitives: big-endian numbers appended to a std::string and read from the front of a
// std::string_view. Every frame builder and parser of the codec is written on top of these.
//
// Put* functions append to *dst. Get* functions read from the front of *in and advance it; on
// failure they return false and the view's position is unspecified, so callers parse from a copy
// when they need the original.
#ifndef DROVIK_CODEC_CODING_H_
#define DROVIK_CODEC_CODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drovik {

void PutU8(std::string* dst, uint8_t v);
void PutU16(std::string* dst, uint16_t v);
void PutU24(std::string* dst, uint32_t v);  // the low 24 bits of v
void PutU32(std::string* dst, uint32_t v);

bool GetU8(std::string_view* in, uint8_t* v);
bool GetU16(std::string_view* in, uint16_t* v);
bool GetU24(std::string_view* in, uint32_t* v);
bool GetU32(std::string_view* in, uint32_t* v);
// Takes the next n bytes as *out (a view into the same buffer).
bool GetBytes(std::string_view* in, size_t n, std::string_view* out);

}  // namespace drovik

#endif  // DROVIK_CODEC_CODING_H_
