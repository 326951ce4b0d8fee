#include "values/decoders.h"

#include <cmath>
#include <string>

#include "calendar/civil_days.h"
#include "common/text.h"

namespace kelvarn {
namespace {

using calendar::DaysInMonth;
using calendar::kDateTimeEpoch;

constexpr int64_t kMsPerDay = 86400000;

TDecodeOutcome Failed(TReadingError error, std::string detail = {}) {
  return TDecodeOutcome{error, std::move(detail)};
}

// A calendar date and time of day, as a controller's date types hold it.
struct TDateTime {
  int64_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// What is wrong with the date, in words; empty when it is a valid date and time.
std::string DateProblem(const TDateTime& at) {
  if (at.Month < 1 || at.Month > 12) return "month " + IntToStr(at.Month);
  if (at.Day < 1 || at.Day > DaysInMonth(at.Year, at.Month)) {
    return "day " + IntToStr(at.Day) + " of month " + IntToStr(at.Month);
  }
  if (at.Hour > 23) return "hour " + IntToStr(at.Hour);
  if (at.Minute > 59) return "minute " + IntToStr(at.Minute);
  if (at.Second > 59) return "second " + IntToStr(at.Second);
  return {};
}

// Milliseconds from 30.12.1899 00:00 to the date and time (whole seconds).
int64_t DateTimeMs(const TDateTime& at) {
  const int64_t days = calendar::DaysFromCivil(at.Year, at.Month, at.Day) - kDateTimeEpoch;
  return days * kMsPerDay + ((at.Hour * 60 + at.Minute) * 60 + at.Second) * 1000;
}

// The clock of the context in milliseconds from 30.12.1899, or the error that says why there is
// none. The clock has whole seconds; rounding takes away what the fraction of the day adds.
TDecodeOutcome ClockMs(const TDecodeContext& context, int64_t* ms) {
  switch (context.ClockState) {
    case TControllerClock::Read:
      *ms = std::llround(context.Clock * static_cast<double>(kMsPerDay));
      return {};
    case TControllerClock::Absent:
      return Failed(TReadingError::NoClock);
    case TControllerClock::Unreadable:
      break;
  }
  return Failed(TReadingError::ClockUnreadable);
}

// The two BCD digits of a byte as a number; false when one is above 9.
bool BcdByte(uint8_t byte, int64_t* number) {
  if ((byte >> 4) > 9 || (byte & 0x0F) > 9) return false;
  *number = (byte >> 4) * 10 + (byte & 0x0F);
  return true;
}

// Three BCD digits in the low twelve bits of a word; false when one is above 9.
bool ThreeBcdDigits(uint16_t word, int64_t* number) {
  const int hundreds = (word >> 8) & 0x0F, tens = (word >> 4) & 0x0F, units = word & 0x0F;
  if (hundreds > 9 || tens > 9 || units > 9) return false;
  *number = hundreds * 100 + tens * 10 + units;
  return true;
}

}  // namespace

uint64_t BigEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

TDecodeOutcome DecodeInt(TEntryWidth width, std::span<const uint8_t> bytes,
                         const TDecodeContext& context, TValue* value) {
  if (width == TEntryWidth::DoubleWord) return DecodeSigned(width, bytes, context, value);
  return DecodeUnsigned(width, bytes, context, value);
}

TDecodeOutcome DecodeUnsigned(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                              TValue* value) {
  *value = UnsignedValue(BigEndian(bytes));
  return {};
}

TDecodeOutcome DecodeSigned(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                            TValue* value) {
  const uint64_t raw = BigEndian(bytes);
  const unsigned bits = static_cast<unsigned>(8 * bytes.size());
  if (bits == 0 || bits >= 64) {
    *value = SignedValue(static_cast<int64_t>(raw));
    return {};
  }
  const uint64_t sign = uint64_t{1} << (bits - 1);
  // Two's complement of the entry's own width: the sign bit counts minus its weight.
  *value = SignedValue(static_cast<int64_t>(raw & (sign - 1)) - static_cast<int64_t>(raw & sign));
  return {};
}

TDecodeOutcome DecodeBcd(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                         TValue* value) {
  int64_t number = 0;
  for (uint8_t byte : bytes) {
    for (const int digit : {byte >> 4, byte & 0x0F}) {
      if (digit > 9) {
        // Shown as -1, as profiles have always shown it: no error of the entry.
        *value = NotANumberValue();
        return {};
      }
      number = number * 10 + digit;
    }
  }
  *value = SignedValue(number);
  return {};
}

TDecodeOutcome DecodeReal(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                          TValue* value) {
  *value = SingleValue(static_cast<uint32_t>(BigEndian(bytes.first(4))));
  return {};
}

TDecodeOutcome DecodeLReal(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                           TValue* value) {
  *value = TValue();
  value->Form = TValueForm::Double;
  value->DoubleBits = BigEndian(bytes.first(8));
  return {};
}

TDecodeOutcome DecodeLTime(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                           TValue* value) {
  *value = DecimalValue(static_cast<int64_t>(BigEndian(bytes.first(8))), 9);
  return {};
}

TDecodeOutcome DecodeTime(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                          TValue* value) {
  const auto milliseconds = static_cast<int32_t>(static_cast<uint32_t>(BigEndian(bytes.first(4))));
  *value = DecimalValue(milliseconds, 3);
  return {};
}

TDecodeOutcome DecodeTod(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                         TValue* value) {
  const uint64_t milliseconds = BigEndian(bytes.first(4));
  if (milliseconds >= static_cast<uint64_t>(kMsPerDay)) {
    return Failed(TReadingError::InvalidDate,
                  IntToStr(static_cast<int64_t>(milliseconds)) + " ms is past midnight");
  }
  *value = DecimalValue(static_cast<int64_t>(milliseconds), 3);
  return {};
}

TDecodeOutcome DecodeS5Time(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                            TValue* value) {
  const auto word = static_cast<uint16_t>(BigEndian(bytes.first(2)));
  int64_t count = 0;
  if (!ThreeBcdDigits(word, &count)) {
    return Failed(TReadingError::InvalidValue,
                  "a BCD digit above 9 in " + HexBytes(bytes.first(2)));
  }
  // The time base: 10 ms, 100 ms, 1 s or 10 s per count.
  switch ((word >> 12) & 0x03) {
    case 0:
      *value = DecimalValue(count, 2);
      break;
    case 1:
      *value = DecimalValue(count, 1);
      break;
    case 2:
      *value = DecimalValue(count, 0);
      break;
    default:
      *value = DecimalValue(count * 10, 0);
      break;
  }
  return {};
}

TDecodeOutcome DecodeDtAge(TEntryWidth, std::span<const uint8_t> bytes,
                           const TDecodeContext& context, TValue* value) {
  int64_t fields[7] = {};
  for (size_t i = 0; i < 7; ++i) {
    if (!BcdByte(bytes[i], &fields[i])) {
      return Failed(TReadingError::InvalidDate, "BCD digits above 9 in byte " +
                                                    IntToStr(static_cast<int64_t>(i)) + " (" +
                                                    HexBytes(bytes.subspan(i, 1)) + ")");
    }
  }
  const int64_t ms_units = bytes[7] >> 4;
  if (ms_units > 9) {
    return Failed(TReadingError::InvalidDate,
                  "BCD digit above 9 in byte 7 (" + HexBytes(bytes.subspan(7, 1)) + ")");
  }
  TDateTime at;
  at.Year = fields[0] + (fields[0] >= 90 ? 1900 : 2000);
  at.Month = fields[1];
  at.Day = fields[2];
  at.Hour = fields[3];
  at.Minute = fields[4];
  at.Second = fields[5];
  const std::string problem = DateProblem(at);
  if (!problem.empty()) return Failed(TReadingError::InvalidDate, problem);
  int64_t clock = 0;
  if (TDecodeOutcome none = ClockMs(context, &clock); none.Error != TReadingError::None) {
    return none;
  }
  const int64_t milliseconds = fields[6] * 10 + ms_units;
  *value = DecimalValue(clock - (DateTimeMs(at) + milliseconds), 3);
  return {};
}

TDecodeOutcome DecodeDtlAge(TEntryWidth, std::span<const uint8_t> bytes,
                            const TDecodeContext& context, TValue* value) {
  TDateTime at;
  at.Year = static_cast<int64_t>(BigEndian(bytes.first(2)));
  at.Month = bytes[2];
  at.Day = bytes[3];
  at.Hour = bytes[5];
  at.Minute = bytes[6];
  at.Second = bytes[7];
  const auto nanoseconds = static_cast<int64_t>(BigEndian(bytes.subspan(8, 4)));
  std::string problem =
      at.Year < 1970 || at.Year > 2554 ? "year " + IntToStr(at.Year) : DateProblem(at);
  if (problem.empty() && nanoseconds > 999999999) problem = "nanoseconds " + IntToStr(nanoseconds);
  if (!problem.empty()) return Failed(TReadingError::InvalidDate, problem);
  int64_t clock = 0;
  if (TDecodeOutcome none = ClockMs(context, &clock); none.Error != TReadingError::None) {
    return none;
  }
  // Whole milliseconds apart, then the nanoseconds: at most some 600 years, which nanoseconds
  // of 64 bits hold only up to 292 years.
  const int64_t ms = clock - DateTimeMs(at);
  constexpr int64_t kNsPerMs = 1000000;
  constexpr int64_t kMostMs = INT64_MAX / kNsPerMs - 1;
  if (ms > -kMostMs && ms < kMostMs) {
    *value = DecimalValue(ms * kNsPerMs - nanoseconds, 9);
  } else {
    *value = DecimalValue(ms * 1000 - nanoseconds / 1000, 6);
  }
  return {};
}

TDecodeOutcome DecodeDateAge(TEntryWidth, std::span<const uint8_t> bytes,
                             const TDecodeContext& context, TValue* value) {
  // D#2168-12-31, the last day a DATE can name.
  constexpr int64_t kLastDay = 65378;
  const auto days = static_cast<int64_t>(BigEndian(bytes.first(2)));
  if (days > kLastDay) {
    return Failed(TReadingError::InvalidDate,
                  IntToStr(days) + " days after 1990-01-01 is past 2168-12-31");
  }
  int64_t clock = 0;
  if (TDecodeOutcome none = ClockMs(context, &clock); none.Error != TReadingError::None) {
    return none;
  }
  const int64_t since_epoch = calendar::DaysFromCivil(1990, 1, 1) - kDateTimeEpoch + days;
  *value = DecimalValue(clock - since_epoch * kMsPerDay, 3);
  return {};
}

TDecodeOutcome DecodeString(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                            TValue* value) {
  const int64_t maximum = bytes[0];
  const int64_t current = bytes[1];
  const auto characters = static_cast<int64_t>(bytes.size()) - 2;
  if (current > maximum) {
    return Failed(TReadingError::InvalidValue, "its current length " + IntToStr(current) +
                                                   " is above its maximum length " +
                                                   IntToStr(maximum));
  }
  if (current > characters) {
    return Failed(TReadingError::InvalidValue, "its current length " + IntToStr(current) +
                                                   " is above the " + IntToStr(characters) +
                                                   " characters read: write String[" +
                                                   IntToStr(maximum) + "]");
  }
  const auto* first = reinterpret_cast<const char*>(bytes.data()) + 2;
  *value = TextValue(PrintableText(std::string_view(first, static_cast<size_t>(current))));
  return {};
}

TDecodeOutcome DecodeCounter(TEntryWidth, std::span<const uint8_t> bytes, const TDecodeContext&,
                             TValue* value) {
  const auto word = static_cast<uint16_t>(BigEndian(bytes.first(2)));
  int64_t count = 0;
  if ((word >> 12) != 0 || !ThreeBcdDigits(word, &count)) {
    return Failed(TReadingError::InvalidValue,
                  HexBytes(bytes.first(2)) + " is no count of three BCD digits");
  }
  *value = UnsignedValue(static_cast<uint64_t>(count));
  return {};
}

TValue DecodeBit(uint8_t byte, int32_t bit) { return UnsignedValue((byte >> bit) & 1u); }

}  // namespace kelvarn
