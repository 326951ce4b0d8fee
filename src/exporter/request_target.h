#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The request target (path and query) as the client sent it, checked before the HTTP library
// splits and decodes it.
namespace kelvarn {

// More query parameters than any page takes: a probe takes two, the other pages none, so that
// "given twice" and "unknown parameter" are still answered by the probe's own check.
inline constexpr std::size_t kMaxQueryParameters = 16;
// The most bytes a query may have as sent: a probe's query decodes to at most 1024 bytes
// (kMaxQueryBytes), which percent-encoded take three times that.
inline constexpr std::size_t kMaxRawQueryBytes = 4096;

// Why the target `raw` ("/probe?profile=A.Prf") is refused with 400, in a sentence for the
// answer that quotes nothing of the request; empty when it is not. Refused: a path whose
// percent-encoding holds a NUL byte (the library would cut the path there, and "/probe%00junk"
// would be taken for "/probe"), a query longer than kMaxRawQueryBytes, and a query of more than
// kMaxQueryParameters parameters.
std::string RequestTargetProblem(std::string_view raw);

}  // namespace kelvarn
