#include "output/exposition.h"

#include <gtest/gtest.h>

#include <string>

#include "support/promtool_verdict.h"

namespace kelvarn {
namespace {

// Text that is UTF-8 stays as it is; text that holds anything else is taken byte by byte as
// Latin-1, whatever part of it is no UTF-8: a stray byte, a sequence cut short, an overlong form,
// an encoded surrogate or a code point above U+10FFFF.
TEST(ExpositionTest, Utf8TextTakesAnythingButUtf8AsLatin1) {
  struct TCase {
    const char* What;
    std::string Text;
    std::string Utf8;
  } const cases[] = {
      {"ASCII", "MW10: Speed", "MW10: Speed"},
      {"two bytes", "\xC2\xB0", "\xC2\xB0"},
      {"last before the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"first after the surrogates", "\xEE\x80\x80", "\xEE\x80\x80"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"shortest three-byte form", "\xE0\xA0\x80", "\xE0\xA0\x80"},
      {"shortest four-byte form", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
      {"Latin-1 degree sign", "\xB0", "\xC2\xB0"},
      {"cut short", "a\xE2\x82", "a\xC3\xA2\xC2\x82"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"last surrogate", "\xED\xBF\xBF", "\xC3\xAD\xC2\xBF\xC2\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"lead above F4", "\xF5\x80\x80\x80", "\xC3\xB5\xC2\x80\xC2\x80\xC2\x80"},
      {"overlong of two bytes", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"overlong of three bytes", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
      {"overlong of four bytes", "\xF0\x80\x80\xAF", "\xC3\xB0\xC2\x80\xC2\x80\xC2\xAF"},
      // One invalid sequence turns the whole text, its valid part too, to Latin-1.
      {"valid beside invalid", "\xC2\xB0\xED\xA0\x80", "\xC3\x82\xC2\xB0\xC3\xAD\xC2\xA0\xC2\x80"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Utf8Text(c.Text), c.Utf8) << c.What;
}

// The exporter's own answer for a scan that gave no document, with those bytes in the profile's
// name and in the reason (the "busy" text names the controller's address): Prometheus reads it.
TEST(ExpositionTest, AFailedScanWithBytesThatAreNoUtf8IsReadByPrometheus) {
  if (!HavePromtool()) GTEST_SKIP() << "promtool (package prometheus) is not installed";
  for (const std::string bytes :
       {"\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF"}) {
    const std::string exposition = FailedScanExposition(
        "P" + bytes + ".Prf",
        "the probe waited its whole budget of 250 ms for another scan of 10.0.0." + bytes +
            " or a free scan slot");
    EXPECT_EQ(PromtoolVerdict(exposition), "") << exposition;
  }
}

}  // namespace
}  // namespace kelvarn
