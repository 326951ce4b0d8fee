#include "plc/error_text.h"

#include <cstring>

#include "common/run_budget.h"
#include "common/text.h"
#include "s7/include/drovik.h"

namespace kelvarn {
namespace {

// The entry's type as the texts name it: "DTL", "Counter".
std::string TypeName(const TParsedEntry& parsed) {
  return parsed.Type != nullptr ? std::string(parsed.Type->NameOn(parsed.Width)) : std::string();
}

}  // namespace

std::string ErrorText(int code) {
  constexpr int kTextSize = 1024;
  char text[kTextSize] = {};
  if (Cli_ErrorText(code, text, kTextSize) != 0) return "LIB : Error getting text";
  // A text that fills the buffer without a NUL is taken whole.
  return std::string(text, strnlen(text, kTextSize));
}

std::string FailureText(int code) {
  return code < 0 ? "SPS Library Error (-1)" : "SPS " + Trim(ErrorText(code));
}

std::string ReconnectFailedText(int code) {
  return "the connection broke and connecting again failed: " + Trim(ErrorText(code));
}

std::string OutOfTimeConnectText(int code, std::chrono::milliseconds limit) {
  return "SPS Not connected - the run's time budget of " + BudgetText(limit) +
         " was used up: " + Trim(ErrorText(code));
}

std::string ReadingErrorText(const TParsedEntry& parsed, const TReading& reading) {
  switch (reading.Error) {
    case TReadingError::Library:
      return FailureText(reading.Code);
    case TReadingError::ReconnectFailed:
      return "SPS Not read - " + ReconnectFailedText(reading.Code);
    case TReadingError::OutOfTime:
      return BudgetUsedUpText(std::chrono::milliseconds(reading.Code));
    case TReadingError::InvalidAddress:
      return "Invalid address (" + parsed.NamePart + ")";
    case TReadingError::BitNumber:
    case TReadingError::WrongWidth:
    case TReadingError::BadScaling:
    case TReadingError::TypeLength:
    case TReadingError::BadExpect:
      return parsed.ShapeErrorText;
    case TReadingError::ListRefused:
      // The library's text says why: a list the controller does not give, a malformed one, a
      // broken connection.
      return "SPS System status list " + reading.Detail + " not read - " +
             Trim(ErrorText(reading.Code)) + " (" + parsed.NamePart + ")";
    case TReadingError::ListMalformed:
      return "The controller's system status list gives no value: " + reading.Detail + " (" +
             parsed.NamePart + ")";
    case TReadingError::InvalidDate:
      return TypeName(parsed) + " holds no valid date or time: " + reading.Detail + " (" +
             parsed.NamePart + ")";
    case TReadingError::InvalidValue:
      return TypeName(parsed) + " holds no valid value: " + reading.Detail + " (" +
             parsed.NamePart + ")";
    case TReadingError::NoClock:
      return "No controller clock for the age of " + TypeName(parsed) + ": a LOGO! has none (" +
             parsed.NamePart + ")";
    case TReadingError::ClockUnreadable:
      return "No controller clock for the age of " + TypeName(parsed) +
             ": the controller clock could not be read (" + parsed.NamePart + ")";
    case TReadingError::None:
      break;
  }
  return std::string();
}

}  // namespace kelvarn
