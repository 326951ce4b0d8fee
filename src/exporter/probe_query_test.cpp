#include "exporter/probe_query.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

// Each case: the query's parameters (as the HTTP layer decoded them), and either the error the
// answer must contain or the profile and keywords the scan gets.
struct TQueryCase {
  const char* what;
  std::vector<TQueryParam> params;
  const char* error;  // nullptr: accepted
  std::string profile = {};
  std::vector<std::string> keywords = {};
};

TEST(ProbeQueryTest, AcceptsOnlyAFileNameOfTheSensorDirectoryAndHarmlessKeywords) {
  const std::string long_name(256, 'a');
  const TQueryCase cases[] = {
      {"plain", {{"profile", "Plant1.Prf"}}, nullptr, "Plant1.Prf", {}},
      {"keywords split at blanks and tabs",
       {{"keywords", " Scan=All\tDBase, "}, {"profile", "Plant 1.Prf"}},
       nullptr,
       "Plant 1.Prf",
       {"Scan=All", "DBase,"}},
      {"four keywords",
       {{"profile", "a"}, {"keywords", "Scan=All Input, Output, DBase,"}},
       nullptr,
       "a",
       {"Scan=All", "Input,", "Output,", "DBase,"}},
      {"a name of 255 bytes",
       {{"profile", std::string(255, 'a')}},
       nullptr,
       std::string(255, 'a'),
       {}},
      {"bytes beyond ASCII in a name", {{"profile", "K\xE4lte.Prf"}}, nullptr, "K\xE4lte.Prf", {}},
      {"no profile", {{"keywords", "Scan=All"}}, "no profile"},
      {"empty profile", {{"profile", ""}}, "is empty"},
      {"parent directory", {{"profile", ".."}}, "names a directory"},
      {"this directory", {{"profile", "."}}, "names a directory"},
      {"relative path", {{"profile", "../etc/passwd"}}, "path separator"},
      {"absolute path", {{"profile", "/etc/passwd"}}, "path separator"},
      {"backslash", {{"profile", "..\\x.Prf"}}, "path separator"},
      {"an option of the sensor", {{"profile", "--serve"}}, "begins with '-'"},
      {"NUL", {{"profile", std::string("a\0b", 3)}}, "control character"},
      {"line feed", {{"profile", "a\nb"}}, "control character"},
      {"DEL", {{"profile", "a\x7F"}}, "control character"},
      {"too long", {{"profile", long_name}}, "longer than 255 bytes"},
      {"unknown parameter", {{"profile", "a"}, {"target", "b"}}, "unknown parameter 'target'"},
      {"unknown parameter shown safely",
       {{"x\x01", "b"}, {"profile", "a"}},
       "unknown parameter 'x\\x01'"},
      {"profile twice", {{"profile", "a"}, {"profile", "b"}}, "given twice"},
      {"keywords twice", {{"profile", "a"}, {"keywords", ""}, {"keywords", ""}}, "given twice"},
      {"five keywords", {{"profile", "a"}, {"keywords", "1 2 3 4 5"}}, "more than 4 keywords"},
      {"control character in a keyword",
       {{"profile", "a"}, {"keywords", "Scan=\x1B"}},
       "printable ASCII"},
      {"trace keyword", {{"profile", "a"}, {"keywords", "Scan=All Profiler.Prf"}}, "trace file"},
      {"trace keyword inside a word",
       {{"profile", "a"}, {"keywords", "Scan=xProfiler.Prfx"}},
       "trace file"},
      {"trace in the profile name", {{"profile", "Profiler.Prf"}}, "trace file"},
      {"oversize", {{"profile", "a"}, {"keywords", std::string(1100, 'x')}}, "longer than 1024"},
  };
  for (const TQueryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TResult<TProbeQuery> check = CheckProbeQuery(c.params, true);
    if (c.error == nullptr) {
      ASSERT_TRUE(check) << check.Text();
      EXPECT_EQ(check->Profile, c.profile);
      EXPECT_EQ(check->Keywords, c.keywords);
    } else {
      ASSERT_FALSE(check);
      EXPECT_NE(check.Text().find(c.error), std::string::npos) << check.Text();
    }
  }
}

TEST(ProbeQueryTest, ABadPercentEncodingRefusesTheQueryBeforeAnythingElse) {
  const TResult<TProbeQuery> check = CheckProbeQuery({{"profile", "Plant1.Prf"}}, false);
  ASSERT_FALSE(check);
  EXPECT_NE(check.Text().find("percent-encoding"), std::string::npos) << check.Text();
}

TEST(PercentDecodingTest, DecodesStrictlyAndLeavesABadTextAsItCame) {
  struct TCase {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"Plant1.Prf", true, "Plant1.Prf"},
      {"Scan%3DAll+x", true, "Scan=All+x"},
      {"%2e%2E%2f", true, "../"},
      {"a%00b", true, std::string("a\0b", 3)},
      {"100%", false, "100%"},
      {"%4", false, "%4"},
      {"%zz", false, "%zz"},
      {"ok%41%G1", false, "ok%41%G1"},
      {"", true, ""},
  };
  for (const TCase& c : cases) {
    std::string buffer = c.in;
    const TResult<std::size_t> length = PercentDecodeInPlace(buffer.data());
    EXPECT_EQ(length.Ok(), c.ok) << c.in;
    EXPECT_EQ(buffer.substr(0, length ? *length : buffer.size()), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kelvarn
