// The entry parser and the value decoding of one entry with an arbitrary entry text, arbitrary
// read bytes and a controller clock that was read, is absent or could not be read; and the Real
// text of arbitrary bit patterns. Nothing may crash or read past the entry's bytes; whole values
// must be the bytes read as an integer (signed or unsigned, of up to eight bytes) or as BCD; Real
// texts are plain fixed notation with at most three decimals and within 0.001 of the controller's
// value; LReal numbers read back as the same double; times, ages, counts and texts are what an
// independent reading of the bytes (the standard library's calendar for dates) gives, or the
// error the bytes call for. The checks follow the entry's row of the type table: every type gets
// those its kind (whole, decimal, text), its bytes and its need of the clock call for; a decode
// function the fuzzer reads independently gets that reading too.
//
// Input:
//   bytes 0-4   unused (they once chose an area code, bit and block; kept so that the corpus keeps
//               its meaning)
//   byte 5      the controller clock: read (18.01.2022 08:05:09), absent (a LOGO!) or unreadable,
//               by its value modulo 3
//   bytes 6-9   the first four bytes read
//   byte 10     unused
//   bytes 11-   the entry text, as a table slot holds it, up to the first LF (which no slot holds);
//               after the LF, the bytes read from the fifth on (zeros for those not given)
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/area.h"
#include "fuzz_check.h"
#include "profile/entry_parser.h"
#include "values/channel.h"
#include "values/decode.h"
#include "values/decoders.h"
#include "values/real_text.h"
#include "values/value_text.h"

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

// The bytes (up to eight) as an unsigned number, and as a two's-complement number of their width.
uint64_t UnsignedOf(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

int64_t SignedOf(const uint8_t* bytes, int count) {
  const uint64_t value = UnsignedOf(bytes, count);
  if (count >= 8) return static_cast<int64_t>(value);
  const uint64_t span = uint64_t{1} << (8 * count);
  return value >= span / 2 ? static_cast<int64_t>(value) - static_cast<int64_t>(span)
                           : static_cast<int64_t>(value);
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
void CheckParsedEntry(const TParsedEntry& entry) {
  FUZZ_CHECK(entry.Unit.size() <= kMaxShown);
  if (!entry.IsRead()) return;
  FUZZ_CHECK((entry.Width == TEntryWidth::Bit) == (entry.Type == nullptr));
  const TArea* area = FindArea(entry.Area);
  if (area != nullptr && area->Numbered) {
    FUZZ_CHECK(entry.Bytes == 2 && entry.Items() == 1);
    FUZZ_CHECK(entry.Start >= 0 && entry.Start <= 65535);
    FUZZ_CHECK(entry.Type == FindValueType(area->ValueType));
    return;
  }
  FUZZ_CHECK(entry.Items() == entry.Bytes);
  // A type written wrong, or one the width cannot hold, reads the width's bytes; a scaling written
  // wrong leaves the bytes as the type gives them.
  const bool own_width = entry.Type != nullptr && entry.Type->OwnBytes > 0 &&
                         entry.ShapeError != TReadingError::TypeLength &&
                         entry.ShapeError != TReadingError::WrongWidth;
  if (!own_width) {
    FUZZ_CHECK(entry.Bytes == 1 || entry.Bytes == 2 || entry.Bytes == 4);
  } else if (entry.Type->Sized) {
    FUZZ_CHECK(entry.Bytes >= entry.Type->OwnBytes + 1 &&
               entry.Bytes <= entry.Type->OwnBytes + kMaxSizedLength);
  } else {
    FUZZ_CHECK(entry.Bytes == entry.Type->OwnBytes);
  }
  if (entry.ShapeError == TReadingError::WrongWidth) {
    FUZZ_CHECK(!entry.Type->DecodesWidth(entry.Width));
  }
  if (entry.ShapeError == TReadingError::TypeLength) FUZZ_CHECK(entry.Type->Sized);
  if (entry.ShapeError == TReadingError::BitNumber) {
    FUZZ_CHECK(entry.Width == TEntryWidth::Bit && (entry.BitNumber < 0 || entry.BitNumber > 7));
  }
}

// The exact decimal of units * 10^-scale, trailing fraction zeros dropped: "-1.5" for -1500, 3.
std::string Exact(__int128 units, int scale) {
  const bool negative = units < 0;
  unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(units) : units;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (digits.size() <= static_cast<size_t>(scale)) {
    digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
  }
  std::string whole = digits.substr(0, digits.size() - scale);
  std::string fraction = digits.substr(digits.size() - scale);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  const std::string text = fraction.empty() ? whole : whole + "." + fraction;
  return negative && text != "0" ? "-" + text : text;
}

// The value text of a decimal: its full number cut (not rounded) after the third decimal.
std::string Cut(const std::string& number) {
  const size_t dot = number.find('.');
  return dot == std::string::npos || number.size() <= dot + 4 ? number : number.substr(0, dot + 4);
}

void CheckDecimal(const TReading& reading, const std::string& number) {
  FUZZ_CHECK(reading.HasValue());
  FUZZ_CHECK(NumberText(reading.Value) == number);
  FUZZ_CHECK(ValueText(reading.Value) == Cut(number));
}

constexpr int kClockRead = 0, kClockAbsent = 1;

TDecodeContext ContextOf(int clock) {
  if (clock == kClockRead) return ClockReadContext(0, 44579.0 + 29109.0 / 86400.0);
  return clock == kClockAbsent ? NoClockContext() : TDecodeContext();
}

// 18.01.2022 08:05:09, the clock the input may choose.
std::chrono::sys_seconds Clock() {
  using namespace std::chrono;
  return sys_days{year{2022} / January / 18} + hours{8} + minutes{5} + seconds{9};
}

// An age type's reading: the error of a date that is none, of a clock not there, or the age.
void CheckAge(const TReading& reading, bool valid_date, int clock,
              const std::function<std::string()>& age) {
  if (!valid_date) {
    FUZZ_CHECK(reading.Error == TReadingError::InvalidDate && !reading.Detail.empty());
    return;
  }
  if (clock != kClockRead) {
    FUZZ_CHECK(reading.Error ==
               (clock == kClockAbsent ? TReadingError::NoClock : TReadingError::ClockUnreadable));
    return;
  }
  CheckDecimal(reading, age());
}

bool BcdPair(uint8_t byte, int* value) {
  if ((byte >> 4) > 9 || (byte & 0x0F) > 9) return false;
  *value = (byte >> 4) * 10 + (byte & 0x0F);
  return true;
}

void CheckDt(const TReading& reading, const uint8_t* b, int clock) {
  using namespace std::chrono;
  int f[7] = {};
  bool valid = (b[7] >> 4) <= 9;
  for (int i = 0; i < 7; ++i) valid = BcdPair(b[i], &f[i]) && valid;
  const year_month_day date{year{f[0] + (f[0] >= 90 ? 1900 : 2000)}, month(f[1]), day(f[2])};
  valid = valid && date.ok() && f[3] < 24 && f[4] < 60 && f[5] < 60;
  CheckAge(reading, valid, clock, [&] {
    const sys_time<milliseconds> at = sys_days{date} + hours{f[3]} + minutes{f[4]} + seconds{f[5]} +
                                      milliseconds{f[6] * 10 + (b[7] >> 4)};
    return Exact((Clock() - at).count(), 3);
  });
}

void CheckDtl(const TReading& reading, const uint8_t* b, int clock) {
  using namespace std::chrono;
  const int y = b[0] << 8 | b[1];
  const int64_t ns = static_cast<int64_t>(UnsignedOf(b + 8, 4));
  const year_month_day date{year{y}, month(b[2]), day(b[3])};
  const bool valid =
      y >= 1970 && y <= 2554 && date.ok() && b[5] < 24 && b[6] < 60 && b[7] < 60 && ns <= 999999999;
  CheckAge(reading, valid, clock, [&] {
    const sys_seconds at = sys_days{date} + hours{b[5]} + minutes{b[6]} + seconds{b[7]};
    const __int128 age = static_cast<__int128>((Clock() - at).count()) * 1000000000 - ns;
    // Beyond the 292 years that nanoseconds of 64 bits hold: to the microsecond, the
    // nanoseconds' last digits dropped.
    const std::string in_ns = Exact(age, 9);
    const std::string in_us = Exact((age + (age > 0 ? 999 : 0)) / 1000, 6);
    return NumberText(reading.Value) == in_us ? in_us : in_ns;
  });
}

void CheckDate(const TReading& reading, const uint8_t* b, int clock) {
  using namespace std::chrono;
  const int days = b[0] << 8 | b[1];
  const sys_days date = sys_days{year{1990} / January / 1} + std::chrono::days{days};
  const bool valid = year_month_day{date} <= year{2168} / December / 31;
  CheckAge(reading, valid, clock,
           [&] { return Exact(duration_cast<milliseconds>(Clock() - date).count(), 3); });
}

// Three BCD digits in the low twelve bits; -1 when one is above 9.
int ThreeDigits(uint16_t word) {
  const int h = (word >> 8) & 0x0F, t = (word >> 4) & 0x0F, u = word & 0x0F;
  return h > 9 || t > 9 || u > 9 ? -1 : h * 100 + t * 10 + u;
}

void CheckS5Time(const TReading& reading, const uint8_t* b) {
  const uint16_t word = static_cast<uint16_t>(b[0] << 8 | b[1]);
  const int count = ThreeDigits(word);
  if (count < 0) {
    FUZZ_CHECK(reading.Error == TReadingError::InvalidValue);
    return;
  }
  static constexpr int kBaseMs[] = {10, 100, 1000, 10000};
  CheckDecimal(reading, Exact(count * kBaseMs[(word >> 12) & 3], 3));
}

void CheckCounter(const TReading& reading, const uint8_t* b) {
  const uint16_t word = static_cast<uint16_t>(b[0] << 8 | b[1]);
  const int count = ThreeDigits(word);
  if (count < 0 || (word >> 12) != 0) {
    FUZZ_CHECK(reading.Error == TReadingError::InvalidValue);
    return;
  }
  FUZZ_CHECK(reading.HasValue() && ValueText(reading.Value) == std::to_string(count));
}

void CheckString(const TReading& reading, const uint8_t* b, int bytes) {
  const int maximum = b[0], current = b[1];
  if (current > maximum || current > bytes - 2) {
    FUZZ_CHECK(reading.Error == TReadingError::InvalidValue);
    return;
  }
  FUZZ_CHECK(reading.HasValue() && reading.Value.Form == TValueForm::Text);
  const std::string& text = reading.Value.Text;
  FUZZ_CHECK(text.size() <= static_cast<size_t>(current));
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    FUZZ_CHECK(byte == '\t' || (byte >= 0x20 && byte != 0x7F));
  }
  FUZZ_CHECK(NumberText(reading.Value).empty());
}

void CheckLReal(const TReading& reading, const uint8_t* b) {
  FUZZ_CHECK(reading.HasValue() && reading.Value.Form == TValueForm::Double);
  const uint64_t bits = static_cast<uint64_t>(UnsignedOf(b, 4)) << 32 | UnsignedOf(b + 4, 4);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  const std::string number = NumberText(reading.Value);
  const std::string text = ValueText(reading.Value);
  FUZZ_CHECK(text.find_first_of("eE") == std::string::npos);
  if (!std::isfinite(value)) {
    FUZZ_CHECK(number.empty());
    return;
  }
  FUZZ_CHECK(std::strtod(number.c_str(), nullptr) == value);
  const double shown = std::fabs(std::strtod(text.c_str(), nullptr));
  FUZZ_CHECK(shown <= std::fabs(value) * (1 + 1e-14));
  FUZZ_CHECK(shown >= std::fabs(value) * (1 - 1e-14) - 0.001);
}

// A whole value shown as `expected`, its full number the same.
void CheckWhole(const TReading& reading, const std::string& expected) {
  FUZZ_CHECK(reading.HasValue());
  FUZZ_CHECK(ValueText(reading.Value) == expected);
  FUZZ_CHECK(NumberText(reading.Value) == expected);
}

// The independent readings, one per decode function, of the bytes the entry read (b, as many as
// entry.Bytes).
using TOracle = void (*)(const TParsedEntry& entry, const TReading& reading, const uint8_t* b,
                         int clock);

void CheckIntBytes(const TParsedEntry& entry, const TReading& reading, const uint8_t* b, int) {
  CheckWhole(reading, std::to_string(IntOf(b, entry.Bytes)));
}

void CheckUnsignedBytes(const TParsedEntry& entry, const TReading& reading, const uint8_t* b, int) {
  CheckWhole(reading, std::to_string(UnsignedOf(b, entry.Bytes)));
}

void CheckSignedBytes(const TParsedEntry& entry, const TReading& reading, const uint8_t* b, int) {
  CheckWhole(reading, std::to_string(SignedOf(b, entry.Bytes)));
}

void CheckBcdBytes(const TParsedEntry& entry, const TReading& reading, const uint8_t* b, int) {
  FUZZ_CHECK(reading.HasValue());
  // A digit above 9 shows -1, as profiles have always shown it, and has no full number.
  const int64_t bcd = BcdOf(b, entry.Bytes);
  FUZZ_CHECK(ValueText(reading.Value) == std::to_string(bcd));
  FUZZ_CHECK(NumberText(reading.Value) == (bcd < 0 ? "" : std::to_string(bcd)));
}

void CheckRealBytes(const TParsedEntry& entry, const TReading& reading, const uint8_t* b, int) {
  FUZZ_CHECK(reading.HasValue() && entry.Bytes == 4);
  CheckRealText(ValueText(reading.Value), PlcRealBits(b));
}

void CheckLRealBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int) {
  CheckLReal(reading, b);
}

void CheckLTimeBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int) {
  CheckDecimal(reading, Exact(SignedOf(b, 8), 9));
}

void CheckTimeBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int) {
  CheckDecimal(reading, Exact(IntOf(b, 4), 3));
}

void CheckTodBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int) {
  const auto ms = static_cast<int64_t>(UnsignedOf(b, 4));
  if (ms >= 86400000) {
    FUZZ_CHECK(reading.Error == TReadingError::InvalidDate);
  } else {
    CheckDecimal(reading, Exact(ms, 3));
  }
}

void CheckS5TimeBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int) {
  CheckS5Time(reading, b);
}

void CheckCounterBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int) {
  CheckCounter(reading, b);
}

void CheckStringBytes(const TParsedEntry& entry, const TReading& reading, const uint8_t* b, int) {
  CheckString(reading, b, entry.Bytes);
}

void CheckDtBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int clock) {
  CheckDt(reading, b, clock);
}

void CheckDtlBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int clock) {
  CheckDtl(reading, b, clock);
}

void CheckDateBytes(const TParsedEntry&, const TReading& reading, const uint8_t* b, int clock) {
  CheckDate(reading, b, clock);
}

// The decode functions the fuzzer reads the bytes of independently, whichever row names them; a
// type whose function is not here is checked by its row alone (CheckByRow).
const struct {
  TDecodeFunction Decode;
  TOracle Check;
} kOracles[] = {
    {.Decode = DecodeInt, .Check = CheckIntBytes},
    {.Decode = DecodeUnsigned, .Check = CheckUnsignedBytes},
    {.Decode = DecodeSigned, .Check = CheckSignedBytes},
    {.Decode = DecodeBcd, .Check = CheckBcdBytes},
    {.Decode = DecodeReal, .Check = CheckRealBytes},
    {.Decode = DecodeLReal, .Check = CheckLRealBytes},
    {.Decode = DecodeLTime, .Check = CheckLTimeBytes},
    {.Decode = DecodeTime, .Check = CheckTimeBytes},
    {.Decode = DecodeTod, .Check = CheckTodBytes},
    {.Decode = DecodeS5Time, .Check = CheckS5TimeBytes},
    {.Decode = DecodeCounter, .Check = CheckCounterBytes},
    {.Decode = DecodeString, .Check = CheckStringBytes},
    {.Decode = DecodeDtAge, .Check = CheckDtBytes},
    {.Decode = DecodeDtlAge, .Check = CheckDtlBytes},
    {.Decode = DecodeDateAge, .Check = CheckDateBytes},
};

// What the row of the entry's type asks of any reading, whatever its decode function: an error
// of the bytes (a clock error only for a type that needs the clock, and always when it has none)
// or a value of the type's kind, shown in fixed notation, a whole value as a plain integer.
void CheckByRow(const TParsedEntry& entry, const TReading& reading, int clock) {
  const TValueType& type = *entry.Type;
  switch (reading.Error) {
    case TReadingError::None:
      break;
    case TReadingError::InvalidDate:
    case TReadingError::InvalidValue:
      return;
    case TReadingError::NoClock:
    case TReadingError::ClockUnreadable:
      FUZZ_CHECK(type.NeedsClock && clock != kClockRead);
      FUZZ_CHECK(reading.Error ==
                 (clock == kClockAbsent ? TReadingError::NoClock : TReadingError::ClockUnreadable));
      return;
    default:
      FUZZ_CHECK(!"an error that no decoding of bytes gives");
  }
  FUZZ_CHECK(!type.NeedsClock || clock == kClockRead);
  const TValueForm form = reading.Value.Form;
  const TChannel channel = MakeChannel(entry, reading);
  FUZZ_CHECK(channel.Decimal == type.Decimal);
  if (type.Text) {
    FUZZ_CHECK(form == TValueForm::Text && NumberText(reading.Value).empty());
    return;
  }
  FUZZ_CHECK(ValueText(reading.Value).find_first_of("eE") == std::string::npos);
  if (type.Decimal) {
    FUZZ_CHECK(form == TValueForm::Single || form == TValueForm::Double ||
               form == TValueForm::Decimal);
    return;
  }
  FUZZ_CHECK(form == TValueForm::Unsigned || form == TValueForm::Signed ||
             form == TValueForm::NotANumber);
  FUZZ_CHECK(IsInteger(ValueText(reading.Value)));
}

// The number a value stands for, worked out here apart from the product's own code.
double NumberOf(const TValue& value) {
  switch (value.Form) {
    case TValueForm::Unsigned:
      return static_cast<double>(value.Unsigned);
    case TValueForm::Signed:
      return static_cast<double>(value.Signed);
    case TValueForm::Single:
      return static_cast<double>(std::bit_cast<float>(value.RealBits));
    case TValueForm::Double:
      return std::bit_cast<double>(value.DoubleBits);
    case TValueForm::Decimal:
      return static_cast<double>(value.Signed) / std::pow(10.0, value.Scale);
    default:
      FUZZ_CHECK(!"a value that is no number");
      return 0;
  }
}

// A scaled reading: the unscaled one's number times the factor plus the offset, as a double,
// shown as a decimal; a value that is no number stays as it is.
void CheckScaled(const TParsedEntry& entry, const TReading& raw, const TReading& scaled) {
  FUZZ_CHECK(scaled.Error == raw.Error);
  if (!raw.HasValue()) return;
  const TValueForm form = raw.Value.Form;
  if (form == TValueForm::Text || form == TValueForm::NotANumber || form == TValueForm::None) {
    FUZZ_CHECK(scaled.Value.Form == form);
    return;
  }
  // A whole number scaled by a factor of 1 and no offset stays exact, in its own form.
  const bool whole = form == TValueForm::Unsigned || form == TValueForm::Signed;
  if (whole && entry.Scaling->Factor == 1 && entry.Scaling->Offset == 0) {
    FUZZ_CHECK(scaled.Value.Form == form && ValueText(scaled.Value) == ValueText(raw.Value));
    return;
  }
  FUZZ_CHECK(scaled.Value.Form == TValueForm::Double);
  const double product = NumberOf(raw.Value) * entry.Scaling->Factor;
  const double expected = product + entry.Scaling->Offset;
  const double got = std::bit_cast<double>(scaled.Value.DoubleBits);
  FUZZ_CHECK(std::isnan(got) == std::isnan(expected));
  if (!std::isfinite(expected)) {
    FUZZ_CHECK(std::isnan(expected) || got == expected);
    return;
  }
  // A Real is scaled from the number its full text shows (21.3, not 21.2999992): the shortest
  // text of a single lies within its precision, about 6e-8 of the value, or the smallest single
  // for the tiniest; other numbers are scaled as they are. Either lies a few units of the last
  // digit apart before the offset.
  const bool single = form == TValueForm::Single;
  const double tolerance =
      (single ? 1e-7 : 1e-13) * std::fabs(product) + 1e-13 * std::fabs(entry.Scaling->Offset) +
      (single ? std::fabs(entry.Scaling->Factor) * std::numeric_limits<float>::denorm_min() : 0);
  FUZZ_CHECK(std::fabs(got - expected) <= tolerance);
  const TChannel channel = MakeChannel(entry, scaled);
  FUZZ_CHECK(channel.Decimal);
  if (!std::isfinite(got)) return;
  const double shown = std::fabs(std::strtod(channel.Value.c_str(), nullptr));
  FUZZ_CHECK(shown <= std::fabs(got) * (1 + 1e-14));
  FUZZ_CHECK(shown >= std::fabs(got) * (1 - 1e-14) - 0.001);
}

void CheckReading(const TParsedEntry& entry, const TReading& reading, const uint8_t* bytes,
                  int clock) {
  FUZZ_CHECK(reading.Bytes.size() == static_cast<size_t>(entry.Bytes));
  if (entry.ShapeError != TReadingError::None) {
    FUZZ_CHECK(reading.Error == entry.ShapeError);
    return;
  }
  if (entry.Scaling) {
    // The unscaled reading is checked as any other, the scaled one against it.
    TParsedEntry unscaled = entry;
    unscaled.Scaling.reset();
    const TReading raw = DecodeReading(unscaled, reading.Bytes, ContextOf(clock));
    CheckReading(unscaled, raw, bytes, clock);
    CheckScaled(entry, raw, reading);
    return;
  }
  if (entry.Width == TEntryWidth::Bit) {
    FUZZ_CHECK(reading.HasValue());
    const TChannel channel = MakeChannel(entry, reading);
    FUZZ_CHECK(!channel.Decimal);
    FUZZ_CHECK(channel.Value == ((bytes[0] >> entry.BitNumber & 1) != 0 ? "1" : "0"));
    return;
  }
  CheckByRow(entry, reading, clock);
  for (const auto& oracle : kOracles) {
    if (oracle.Decode == entry.Type->Decode) oracle.Check(entry, reading, bytes, clock);
  }
}

}  // namespace
}  // namespace kelvarn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvarn;
  if (size < kHeadSize) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + kHeadSize), size - kHeadSize);
  const size_t line_end = rest.find('\n');
  const std::string_view text = rest.substr(0, line_end);
  const std::string_view more =
      line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
  // The bytes read: four from the head, then those after the text, then zeros.
  std::vector<uint8_t> bytes(data + 6, data + 10);
  bytes.insert(bytes.end(), more.begin(), more.end());
  bytes.resize(std::max<size_t>(bytes.size(), 4 + kMaxSizedLength + 2), 0);
  const int clock = data[5] % 3;

  TAddressCarry carry;
  const TParsedEntry entry = ParseEntry(std::string(text), &carry);
  CheckParsedEntry(entry);
  if (entry.IsRead()) {
    // Exactly the entry's bytes, so that a read beyond them is caught.
    const std::vector<uint8_t> read(bytes.begin(), bytes.begin() + entry.Bytes);
    CheckReading(entry, DecodeReading(entry, read, ContextOf(clock)), bytes.data(), clock);
  }

  // The Real text on its own, from the bit pattern and from the single.
  const uint32_t bits = PlcRealBits(bytes.data());
  const std::string real_text = RealBitsText(bits);
  CheckRealText(real_text, bits);
  if (!std::isnan(PlcRealToFloat(bytes.data()))) {
    FUZZ_CHECK(RealValueText(PlcRealToFloat(bytes.data())) == real_text);
  }
  return 0;
}
