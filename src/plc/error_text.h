#pragma once

#include <chrono>
#include <string>

#include "values/parsed_entry.h"
#include "values/reading.h"

// The texts of the library's result codes, as the run shows a failed connection or read.
namespace kelvarn {

// The library's text for a result code, or "LIB : Error getting text" when it has none.
std::string ErrorText(int code);

// How a failed result reads for the person at the monitor: "SPS " and the library's trimmed text
// for a positive code; "SPS Library Error (-1)" for every negative code, which comes from outside
// the library's own range. Only for codes other than 0.
std::string FailureText(int code);

// Why an entry was not read after the connection broke and the new connection failed with
// `code`: "the connection broke and connecting again failed: <library text>".
std::string ReconnectFailedText(int code);

// Why the connection failed with `code` when the run's time budget of `limit` was used up by the
// end of the attempts (it cut their waits short, or left no time for the retry): "SPS Not
// connected - the run's time budget of 250 ms was used up: <library text of the last attempt>".
std::string OutOfTimeConnectText(int code, std::chrono::milliseconds limit);

// The text of an entry's reading error, as the document and the trace show it after
// "<area code>-Read": the library's failure, the used-up budget, the invalid address, or the
// entry's shape error. Only for readings with an error.
std::string ReadingErrorText(const TParsedEntry& parsed, const TReading& reading);

}  // namespace kelvarn
