#include "s7/src/codec/coding.h"

namespace drovik {

void PutU8(std::string* dst, uint8_t v) { dst->push_back(static_cast<char>(v)); }

void PutU16(std::string* dst, uint16_t v) {
  PutU8(dst, static_cast<uint8_t>(v >> 8));
  PutU8(dst, static_cast<uint8_t>(v));
}

void PutU24(std::string* dst, uint32_t v) {
  PutU8(dst, static_cast<uint8_t>(v >> 16));
  PutU16(dst, static_cast<uint16_t>(v));
}

void PutU32(std::string* dst, uint32_t v) {
  PutU16(dst, static_cast<uint16_t>(v >> 16));
  PutU16(dst, static_cast<uint16_t>(v));
}

namespace {

// Reads n bytes big-endian; n at most 4.
bool GetBigEndian(std::string_view* in, size_t n, uint32_t* v) {
  if (in->size() < n) return false;
  uint32_t r = 0;
  for (size_t i = 0; i < n; ++i) r = (r << 8) | static_cast<uint8_t>((*in)[i]);
  in->remove_prefix(n);
  *v = r;
  return true;
}

}  // namespace

bool GetU8(std::string_view* in, uint8_t* v) {
  uint32_t r;
  if (!GetBigEndian(in, 1, &r)) return false;
  *v = static_cast<uint8_t>(r);
  return true;
}

bool GetU16(std::string_view* in, uint16_t* v) {
  uint32_t r;
  if (!GetBigEndian(in, 2, &r)) return false;
  *v = static_cast<uint16_t>(r);
  return true;
}

bool GetU24(std::string_view* in, uint32_t* v) { return GetBigEndian(in, 3, v); }

bool GetU32(std::string_view* in, uint32_t* v) { return GetBigEndian(in, 4, v); }

bool GetBytes(std::string_view* in, size_t n, std::string_view* out) {
  if (in->size() < n) return false;
  *out = in->substr(0, n);
  in->remove_prefix(n);
  return true;
}
}  // namespace drovik
