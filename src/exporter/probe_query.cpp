#include "exporter/probe_query.h"

#include <cstdio>
#include <cstring>

#include "profile/keywords.h"

namespace kelvarn {
namespace {

constexpr const char* kProfileParameter = "profile";
constexpr const char* kKeywordsKey = "keywords";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsPrintableAscii(char c) { return c > 0x20 && c < 0x7F; }

// Splits at blanks and tabs: the monitor's parameter line separates the keywords the same way,
// and " Input," reaches the sensor as "Input," joined behind a blank.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

TResult<std::vector<std::string>> CheckKeywords(const std::string& text) {
  std::vector<std::string> keywords = SplitWords(text);
  if (keywords.size() > kMaxKeywords) {
    return Failure("more than " + std::to_string(kMaxKeywords) + " keywords");
  }
  for (const std::string& word : keywords) {
    for (const char c : word) {
      if (!IsPrintableAscii(c)) return Failure("a keyword holds a byte other than printable ASCII");
    }
  }
  return keywords;
}

// The sensor looks for its trace keyword anywhere in its joined arguments, the profile name
// included; so does this check, with the sensor's own keyword reading.
bool AsksForTrace(const TProbeQuery& query) {
  std::vector<std::string> arguments = {query.Profile};
  arguments.insert(arguments.end(), query.Keywords.begin(), query.Keywords.end());
  return ParseKeywords(JoinArguments(arguments)).Trace;
}

}  // namespace

TResult<std::size_t> PercentDecodeInPlace(char* text) {
  const std::size_t size = std::strlen(text);
  // Checked in full first, so that a bad escape leaves the text as it came.
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= size || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) {
      return Failure("a '%' is not followed by two hexadecimal digits");
    }
    i += 2;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < size; ++i, ++out) {
    if (text[i] == '%') {
      text[out] = static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      text[out] = text[i];
    }
  }
  text[out] = '\0';
  return out;
}

TStatus CheckProfileName(std::string_view name) {
  if (name.empty()) return Failure("the profile name is empty");
  if (name.size() > kMaxProfileNameBytes) {
    return Failure("the profile name is longer than " + std::to_string(kMaxProfileNameBytes) +
                   " bytes");
  }
  if (name == "." || name == "..") return Failure("the profile name names a directory");
  // A leading "-" would reach the sensor as its first argument, where "--serve", "--help" and
  // "-V" are options, not profiles.
  if (name.front() == '-') return Failure("the profile name begins with '-'");
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      return Failure(
          "the profile name holds a path separator: a profile is a file name of the sensor "
          "directory");
    }
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F) return Failure("the profile name holds a control character");
  }
  return {};
}

std::string QuotedForAnswer(const std::string& text) {
  constexpr std::size_t kMaxShown = 64;
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
    const char c = text[i];
    if (IsPrintableAscii(c) || c == ' ') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      shown += escaped;
    }
  }
  if (text.size() > kMaxShown) shown += "...";
  return "'" + shown + "'";
}

TResult<TProbeQuery> CheckProbeQuery(const std::vector<TQueryParam>& params, bool escapes_ok) {
  if (!escapes_ok) {
    return Failure(
        "the query holds a bad percent-encoding (a '%' must be followed by two "
        "hexadecimal digits)");
  }
  std::size_t bytes = 0;
  for (const TQueryParam& param : params) bytes += param.Key.size() + param.Value.size();
  if (bytes > kMaxQueryBytes) {
    return Failure("the query is longer than " + std::to_string(kMaxQueryBytes) + " bytes");
  }

  const std::string* profile = nullptr;
  const std::string* keywords = nullptr;
  for (const TQueryParam& param : params) {
    const std::string** slot = param.Key == kProfileParameter ? &profile
                               : param.Key == kKeywordsKey    ? &keywords
                                                              : nullptr;
    if (slot == nullptr) {
      return Failure("unknown parameter " + QuotedForAnswer(param.Key) +
                     " (a probe takes profile and keywords)");
    }
    if (*slot != nullptr) return Failure("the parameter " + param.Key + " is given twice");
    *slot = &param.Value;
  }
  if (profile == nullptr) return Failure("no profile: ask for /probe?profile=NAME");

  TProbeQuery query;
  query.Profile = *profile;
  if (const TStatus name = CheckProfileName(*profile); !name) {
    return Failure(name.Text() + ": " + QuotedForAnswer(*profile));
  }
  if (keywords != nullptr) {
    TResult<std::vector<std::string>> words = CheckKeywords(*keywords);
    if (!words) return Failure(words.Text() + ": " + QuotedForAnswer(*keywords));
    query.Keywords = std::move(*words);
  }
  if (AsksForTrace(query)) {
    return Failure(
        "a probe cannot ask for the trace file (Profiler.Prf): it would write into "
        "the sensor directory; run the sensor by hand for a trace");
  }
  return query;
}

}  // namespace kelvarn
