#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/http/call.h"
#include "platform/result.h"

// The query of a probe, /probe?profile=NAME[&keywords=WORDS], checked before anything is read:
// its percent-encoding, its parameters, and the profile it names, which must be a file name of
// the sensor directory and nothing else.
namespace kelvarn {

// Percent-decoding of the parts of a request's target (RFC 3986, section 2.1), strictly: a "%"
// must be followed by two hexadecimal digits. Decodes the NUL-terminated `text` in place ("%41"
// becomes "A"; every other byte stays, "+" included) and gives the decoded length; the result is
// NUL-terminated and never longer than the input. Fails, with `text` unchanged, when a "%" is not
// followed by two hexadecimal digits.
TResult<std::size_t> PercentDecodeInPlace(char* text);

// The longest profile name a probe may give, in bytes (the longest file name Linux file systems
// take).
inline constexpr std::size_t kMaxProfileNameBytes = 255;

// Whether `name` can be a profile of the sensor directory; when it cannot, the failure is a
// sentence for the HTTP answer. A name is refused when it is empty or longer than
// kMaxProfileNameBytes, holds a path separator ("/" or "\"), a control character (below code 32, or
// 127; NUL included), is "." or "..", or begins with "-" (the sensor would take it for an option
// such as --serve). Whether such a file exists, and is a regular file, is checked apart
// (ReadProfileFile).
TStatus CheckProfileName(std::string_view name);

// The most query bytes (keys and values, decoded) a probe takes.
inline constexpr std::size_t kMaxQueryBytes = 1024;
// The sensor reads the profile and up to four keywords.
inline constexpr std::size_t kMaxKeywords = 4;

// A query that passed every check: the profile's file name and the sensor's keywords, one
// argument each.
struct TProbeQuery {
  std::string Profile;
  std::vector<std::string> Keywords;
};

// Checks a probe's query: the query, or a sentence for a 400 answer. `escapes_ok` is false when the
// target held a bad percent-encoding. Refused: a bad encoding; more than kMaxQueryBytes; a
// parameter other than `profile` and `keywords`, or either given twice; no profile, or one
// CheckProfileName refuses; keywords that are more than kMaxKeywords words (split at blanks and
// tabs) or hold a byte outside printable ASCII; and any query that would make the sensor write its
// trace file (the text "Profiler.Prf" in the profile name or the keywords, as the sensor's own
// keyword reading sees it), which a remote caller must not do.
TResult<TProbeQuery> CheckProbeQuery(const std::vector<TQueryParam>& params, bool escapes_ok);

// `text` made safe to quote in an answer: printable ASCII stays, every other byte is written
// \xHH; at most 64 bytes of it, then "...".
std::string QuotedForAnswer(const std::string& text);

}  // namespace kelvarn
