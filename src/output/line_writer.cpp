#include "output/line_writer.h"

#include <string_view>

#include "common/text.h"

namespace kelvarn {

void TLineWriter::ReadError(const std::string& message, const TParsedEntry*) {
  TDocumentLines().Add("# Error: " + Trim(PrintableText(message))).WriteTo(os_);
}

void TLineWriter::FatalError(const std::string& message) { ReadError(message, nullptr); }

void TLineWriter::SetupError(const std::string& message, const std::string&) {
  // The line dialects take a setup error as the bare message, blanks and all.
  TDocumentLines().Add(PrintableText(message)).WriteTo(os_);
}

void TLineWriter::Summary(const std::string& text) {
  TDocumentLines().Add("# " + Trim(PrintableText(text))).WriteTo(os_);
}

void TLineWriter::Close() { TDocumentLines().Empty().WriteTo(os_); }

std::string SanitiseName(const std::string& name) {
  static constexpr std::string_view kUnfit = " /\\[]*():";
  std::string result = name;
  for (char unfit : kUnfit) {
    const std::string_view needle(&unfit, 1);
    for (int at = Pos(needle, result); at > 0; at = Pos(needle, result)) {
      result = Copy(result, 1, at - 1) + "_" + Copy(result, at + 1);
    }
  }
  return result;
}

}  // namespace kelvarn
