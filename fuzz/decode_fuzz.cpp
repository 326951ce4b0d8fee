// The entry parser and the value decoding of one entry with an arbitrary entry text and arbitrary
// read bytes, and the Real text of arbitrary bit patterns. Nothing may crash or read past the
// entry's bytes; whole values must be the bytes read as an integer (signed or unsigned) or as
// BCD; Real texts are plain fixed notation with at most three decimals and within 0.001 of the
// controller's value.
//
// Input:
//   bytes 0-5   unused (they once chose an area code, bit and block; kept so that the corpus keeps
//               its meaning)
//   bytes 6-9   the bytes read
//   byte 10     unused
//   bytes 11-   the entry text, as a table slot holds it
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "profile/entry_spec_parser.h"
#include "values/channel.h"
#include "values/decode.h"
#include "values/real_text.h"

namespace kelvarn {
namespace {

constexpr size_t kHeadSize = 11;
constexpr size_t kMaxShown = 99;

bool IsInteger(const std::string& text) {
  const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == start) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return text.size() == start + 1 || text[start] != '0';
}

// The bytes as one BCD number, or -1 when a nibble is above 9.
int64_t BcdOf(const uint8_t* bytes, int count) {
  int64_t value = 0;
  for (int i = 0; i < count; ++i) {
    const int high = bytes[i] >> 4, low = bytes[i] & 0x0F;
    if (high > 9 || low > 9) return -1;
    value = value * 100 + high * 10 + low;
  }
  return value;
}

int64_t IntOf(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return count == 4 ? static_cast<int64_t>(static_cast<int32_t>(value)) : int64_t{value};
}

// The bytes as a two's-complement number of their width (Signed), and as an unsigned one.
int64_t UnsignedOf(const uint8_t* bytes, int count) {
  int64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

int64_t SignedOf(const uint8_t* bytes, int count) {
  const int64_t value = UnsignedOf(bytes, count);
  const int64_t span = int64_t{1} << (8 * count);
  return value >= span / 2 ? value - span : value;
}

// The Real text of a bit pattern, checked against the value it stands for.
void CheckRealText(const std::string& text, uint32_t bits) {
  FUZZ_CHECK(text.find_first_of("eE") == std::string::npos);
  const bool negative = (bits >> 31) != 0;
  const uint32_t exponent = (bits >> 23) & 0xFF;
  const uint32_t fraction = bits & 0x7FFFFF;
  if (exponent == 0xFF) {
    if (fraction == 0) {
      FUZZ_CHECK(text == (negative ? "-INF" : "INF"));
    } else {
      FUZZ_CHECK(text == ((fraction & 0x400000) != 0 ? "NAN" : "-1"));
    }
    return;
  }
  if (exponent == 0 && fraction == 0) {
    FUZZ_CHECK(text == "0");
    return;
  }
  // Fixed notation: optional sign, whole digits, optionally "." and one to three decimals.
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  FUZZ_CHECK(IsInteger(whole));
  if (dot != std::string::npos) {
    const std::string decimals = text.substr(dot + 1);
    FUZZ_CHECK(!decimals.empty() && decimals.size() <= 3);
    FUZZ_CHECK(decimals.find_first_not_of("0123456789") == std::string::npos);
  }
  FUZZ_CHECK((text[0] == '-') == negative);

  // The value is rounded to 15 significant digits, then cut toward zero after three decimals.
  float single;
  static_assert(sizeof single == sizeof bits);
  std::memcpy(&single, &bits, sizeof single);
  const double value = std::fabs(static_cast<double>(single));
  const double shown = std::fabs(std::strtod(text.c_str(), nullptr));
  FUZZ_CHECK(shown <= value * (1 + 1e-14));
  FUZZ_CHECK(shown >= value * (1 - 1e-14) - 0.001);
}

// What the parser makes of an entry text, whatever it holds.
void CheckSpec(const TEntrySpec& entry) {
  FUZZ_CHECK(entry.Unit.size() <= kMaxShown);
  if (!entry.IsRead()) return;
  FUZZ_CHECK(entry.Bytes == 1 || entry.Bytes == 2 || entry.Bytes == 4);
  FUZZ_CHECK((entry.Width == TEntryWidth::Bit) == (entry.Type == nullptr));
  if (entry.ShapeError == TReadingError::WrongWidth) FUZZ_CHECK(entry.Width == TEntryWidth::Word);
  if (entry.ShapeError == TReadingError::BitNumber) {
    FUZZ_CHECK(entry.Width == TEntryWidth::Bit && (entry.BitNumber < 0 || entry.BitNumber > 7));
  }
}

void CheckReading(const TEntrySpec& entry, const TReading& reading, const uint8_t* bytes) {
  FUZZ_CHECK(reading.Bytes.size() == static_cast<size_t>(entry.Bytes));
  if (entry.ShapeError != TReadingError::None) {
    FUZZ_CHECK(reading.Error == entry.ShapeError);
    return;
  }
  FUZZ_CHECK(reading.HasValue());
  const TChannel channel = MakeChannel(entry, reading);
  if (entry.Width == TEntryWidth::Bit) {
    FUZZ_CHECK(!channel.Decimal);
    FUZZ_CHECK(channel.Value == ((bytes[0] >> entry.BitNumber & 1) != 0 ? "1" : "0"));
    return;
  }
  if (channel.Decimal) {
    FUZZ_CHECK(entry.Bytes == 4);
    CheckRealText(channel.Value, PlcRealBits(bytes));
    return;
  }
  FUZZ_CHECK(IsInteger(channel.Value));
  const int width = entry.Bytes;
  const int64_t value = std::strtoll(channel.Value.c_str(), nullptr, 10);
  FUZZ_CHECK(value == IntOf(bytes, width) || value == BcdOf(bytes, width) ||
             value == SignedOf(bytes, width) || value == UnsignedOf(bytes, width));
}

}  // namespace
}  // namespace kelvarn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvarn;
  if (size < kHeadSize) return 0;
  const uint8_t bytes[4] = {data[6], data[7], data[8], data[9]};
  TAddressCarry carry;
  const TEntrySpec entry = ParseEntrySpec(
      std::string(reinterpret_cast<const char*>(data + kHeadSize), size - kHeadSize), &carry);
  CheckSpec(entry);
  if (entry.IsRead()) {
    // Exactly the entry's bytes, so that a read beyond them is caught.
    const std::vector<uint8_t> read(bytes, bytes + entry.Bytes);
    CheckReading(entry, DecodeReading(entry, read), bytes);
  }

  // The Real text on its own, from the bit pattern and from the single.
  const uint32_t bits = PlcRealBits(bytes);
  const std::string text = RealBitsText(bits);
  CheckRealText(text, bits);
  if (!std::isnan(PlcRealToFloat(bytes))) FUZZ_CHECK(RealValueText(PlcRealToFloat(bytes)) == text);
  return 0;
}
