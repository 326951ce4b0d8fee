#include "common/data_block_bit.h"

namespace kelvarn {
namespace {

// Advances `at` over decimal digits; true when there was at least one.
bool SkipDigits(std::string_view text, size_t* at) {
  const size_t from = *at;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') ++*at;
  return *at > from;
}

bool SkipText(std::string_view text, size_t* at, std::string_view expected) {
  if (text.substr(*at, expected.size()) != expected) return false;
  *at += expected.size();
  return true;
}

}  // namespace

TDataBlockBitShape DataBlockBitShape(std::string_view address) {
  if (address.find("DBX") == std::string_view::npos) return TDataBlockBitShape::NotDataBlockBit;
  size_t at = 0;
  if (!SkipText(address, &at, "DB") || !SkipDigits(address, &at) ||
      !SkipText(address, &at, ".DBX") || !SkipDigits(address, &at)) {
    return TDataBlockBitShape::Malformed;
  }
  if (at == address.size()) return TDataBlockBitShape::NoBitNumber;
  const size_t bit = at + 1;
  if (!SkipText(address, &at, ".") || !SkipDigits(address, &at) || at != address.size()) {
    return TDataBlockBitShape::Malformed;
  }
  const bool one_bit_digit = at == bit + 1 && address[bit] <= '7';
  return one_bit_digit ? TDataBlockBitShape::Valid : TDataBlockBitShape::BadBitNumber;
}

std::string_view EntryLineAddress(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  return line.substr(2, colon - 2);
}

}  // namespace kelvarn
