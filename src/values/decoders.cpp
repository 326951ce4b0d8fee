#include "values/decoders.h"

namespace kelvarn {

uint64_t BigEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

void DecodeInt(TEntryWidth width, std::span<const uint8_t> bytes, TValue* value) {
  if (width == TEntryWidth::DoubleWord) {
    DecodeSigned(width, bytes, value);
  } else {
    DecodeUnsigned(width, bytes, value);
  }
}

void DecodeUnsigned(TEntryWidth, std::span<const uint8_t> bytes, TValue* value) {
  *value = UnsignedValue(BigEndian(bytes));
}

void DecodeSigned(TEntryWidth, std::span<const uint8_t> bytes, TValue* value) {
  const uint64_t raw = BigEndian(bytes);
  const unsigned bits = static_cast<unsigned>(8 * bytes.size());
  if (bits == 0 || bits >= 64) {
    *value = SignedValue(static_cast<int64_t>(raw));
    return;
  }
  const uint64_t sign = uint64_t{1} << (bits - 1);
  // Two's complement of the entry's own width: the sign bit counts minus its weight.
  *value = SignedValue(static_cast<int64_t>(raw & (sign - 1)) - static_cast<int64_t>(raw & sign));
}

void DecodeBcd(TEntryWidth, std::span<const uint8_t> bytes, TValue* value) {
  int64_t number = 0;
  for (uint8_t byte : bytes) {
    for (const int digit : {byte >> 4, byte & 0x0F}) {
      if (digit > 9) {
        value->Form = TValueForm::NotANumber;
        return;
      }
      number = number * 10 + digit;
    }
  }
  *value = SignedValue(number);
}

void DecodeReal(TEntryWidth, std::span<const uint8_t> bytes, TValue* value) {
  value->Form = TValueForm::Single;
  value->RealBits = static_cast<uint32_t>(BigEndian(bytes.first(4)));
}

TValue DecodeBit(uint8_t byte, int32_t bit) { return UnsignedValue((byte >> bit) & 1u); }

}  // namespace kelvarn
