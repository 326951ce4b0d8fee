#pragma once

#include <string>
#include <string_view>

// The profile a probe may name: a file name of the sensor directory and nothing else.
namespace kelvarn {

// The longest profile name a probe may give, in bytes (the longest file name Linux file systems
// take).
inline constexpr std::size_t kMaxProfileNameBytes = 255;

// Why `name` cannot be a profile of the sensor directory, in a sentence for the HTTP answer; empty
// when it can. A name is refused when it is empty or longer than kMaxProfileNameBytes, holds a
// path separator ("/" or "\"), a control character (below code 32, or 127; NUL included), is "."
// or "..", or begins with "-" (the sensor would take it for an option such as --serve). Whether
// such a file exists, and is a regular file, is checked apart (ProfileFileProblem).
std::string ProfileNameProblem(std::string_view name);

}  // namespace kelvarn
