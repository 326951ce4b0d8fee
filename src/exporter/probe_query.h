#pragma once

#include <string>
#include <vector>

// The query of a probe, /probe?profile=NAME[&keywords=WORDS], checked before anything is read.
namespace kelvarn {

// One decoded query parameter, in the order of the request.
struct TQueryParam {
  std::string Key;
  std::string Value;
};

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

// What the check found: the query, or (Error not empty) a sentence for a 400 answer.
struct TQueryCheck {
  TProbeQuery Query;
  std::string Error;
};

// Checks a probe's query. `escapes_ok` is false when the target held a bad percent-encoding.
// Refused: a bad encoding; more than kMaxQueryBytes; a parameter other than `profile` and
// `keywords`, or either given twice; no profile, or one ProfileNameProblem refuses; keywords
// that are more than kMaxKeywords words (split at blanks and tabs) or hold a byte outside
// printable ASCII; and any query that would make the sensor write its trace file (the text
// "Profiler.Prf" in the profile name or the keywords, as the sensor's own keyword reading sees
// it), which a remote caller must not do.
TQueryCheck CheckProbeQuery(const std::vector<TQueryParam>& params, bool escapes_ok);

// `text` made safe to quote in an answer: printable ASCII stays, every other byte is written
// \xHH; at most 64 bytes of it, then "...".
std::string QuotedForAnswer(const std::string& text);

}  // namespace kelvarn
