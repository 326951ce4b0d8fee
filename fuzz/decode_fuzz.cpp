// The value decoding of one entry with arbitrary area code, entry text, bit number, data-block
// number and read bytes, and the Real text of arbitrary bit patterns. Nothing may crash or read
// past the entry's bytes; whole values must be the bytes read as an integer (signed or unsigned)
// or as BCD; Real texts are plain fixed notation with at most three decimals and within 0.001 of
// the controller's value.
//
// Input:
//   byte 0      area code: one of kAreaCodes, or past them the raw bytes 1-2
//   byte 3      bit number (signed)
//   bytes 4-5   data-block number (signed 16 bits; FF FF is -1, "no data block")
//   bytes 6-9   the bytes read
//   byte 10     unused (it once chose a dump; kept so that the corpus keeps its meaning)
//   bytes 11-   the entry text
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "plc/decode_entry.h"
#include "plc/entry_address.h"
#include "plc/real_text.h"

namespace kelvarn {
namespace {

constexpr size_t kHeadSize = 11;
constexpr size_t kMaxShown = 99;

// Every code the run produces, and some it never should.
const char* const kAreaCodes[] = {"EB", "AB", "MB", "DB", "EW", "AW", "MW",  "DW",
                                  "ED", "AD", "MD", "DD", "EX", "AX", "MX",  "DX",
                                  "",   "E",  "D",  "X",  "DR", "BD", "DXW", "Z"};

// Bytes of one read for the area code; 0 when it names none.
int WidthOf(const std::string& code) {
  if (code.size() != 2 || std::string_view("EAMD").find(code[0]) == std::string_view::npos) {
    return 0;
  }
  switch (code[1]) {
    case 'X':
      return 1;  // a bit: its byte
    case 'B':
      return 1;
    case 'W':
      return 2;
    case 'D':
      return 4;
    default:
      return 0;
  }
}

bool IsBit(const std::string& code) { return code.size() >= 2 && code[1] == 'X'; }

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

void CheckChannel(const TEntryAddress& entry, const TChannel& channel, const uint8_t* bytes) {
  const int width = WidthOf(entry.AreaCode);
  if (width == 0) {
    FUZZ_CHECK(!channel.Error.empty());
    return;
  }
  FUZZ_CHECK(channel.Unit.size() <= kMaxShown);
  if (IsBit(entry.AreaCode)) {
    if (entry.BitNumber < 0 || entry.BitNumber > 7) {
      FUZZ_CHECK(!channel.Error.empty());
      return;
    }
    FUZZ_CHECK(channel.Error.empty());
    FUZZ_CHECK(channel.Kind == TValueKind::Whole);
    FUZZ_CHECK(channel.Value == "0" || channel.Value == "1");
    FUZZ_CHECK(channel.Value == ((bytes[0] >> entry.BitNumber & 1) != 0 ? "1" : "0"));
    return;
  }
  if (!channel.Error.empty()) {
    // The one refusal of an area that has a width: a word typed Real.
    FUZZ_CHECK(width == 2);
    return;
  }
  if (channel.Kind == TValueKind::Real) {
    FUZZ_CHECK(width == 4);
    CheckRealText(channel.Value, PlcRealBits(bytes));
    return;
  }
  FUZZ_CHECK(IsInteger(channel.Value));
  const int64_t value = std::strtoll(channel.Value.c_str(), nullptr, 10);
  FUZZ_CHECK(value == IntOf(bytes, width) || value == BcdOf(bytes, width) ||
             value == SignedOf(bytes, width) || value == UnsignedOf(bytes, width));
}

}  // namespace
}  // namespace kelvarn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvarn;
  if (size < kHeadSize) return 0;
  TEntryAddress entry;
  const size_t code_count = std::size(kAreaCodes);
  if (data[0] % (code_count + 1) < code_count) {
    entry.AreaCode = kAreaCodes[data[0] % (code_count + 1)];
  } else {
    entry.AreaCode = std::string(reinterpret_cast<const char*>(data + 1), 2);
  }
  entry.BitNumber = static_cast<int8_t>(data[3]);
  const auto db_number = static_cast<int32_t>(static_cast<int16_t>(data[4] << 8 | data[5]));
  // The decoding reads up to four bytes from the buffer; hand it exactly four.
  const uint8_t bytes[4] = {data[6], data[7], data[8], data[9]};
  entry.EntryText.assign(reinterpret_cast<const char*>(data + kHeadSize), size - kHeadSize);

  entry.Area = entry.AreaCode.empty() ? '\0' : entry.AreaCode[0];
  entry.DbNumber = entry.Area == 'D' ? db_number : -1;
  entry.Width = WidthOfAreaCode(entry.AreaCode);

  const TChannel channel = DecodeChannel(entry, bytes);
  CheckChannel(entry, channel, bytes);

  // The Real text on its own, from the bit pattern and from the single.
  const uint32_t bits = PlcRealBits(bytes);
  const std::string text = RealBitsText(bits);
  CheckRealText(text, bits);
  if (!std::isnan(PlcRealToFloat(bytes))) FUZZ_CHECK(RealValueText(PlcRealToFloat(bytes)) == text);
  return 0;
}
