#include "exporter/log_line.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

TEST(LogfmtTest, ValuesAreBareOrQuotedAndEscaped) {
  struct TCase {
    std::string value;
    const char* written;
  } cases[] = {
      {"Plant1.Prf", "Plant1.Prf"},
      {"timed_out", "timed_out"},
      {"9.503", "9.503"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Sensor", "\"C:\\\\Sensor\""},
      {"line\nbreak\r\tend", "\"line\\nbreak\\r\\tend\""},
      {std::string("nul\0bell\x07 del\x7F", 14), "\"nul\\x00bell\\x07 del\\x7F\""},
      // UTF-8 passes; bytes that are not UTF-8 (Latin-1, a cut sequence, an overlong form, a
      // surrogate) are escaped, and so the value is quoted.
      {"K\xC3\xBChlhaus.Prf", "K\xC3\xBChlhaus.Prf"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x94\xA5", "\xF0\x9F\x94\xA5"},
      {"K\xFChlhaus", "\"K\\xFChlhaus\""},
      {"cut \xE2\x82", "\"cut \\xE2\\x82\""},
      {"\xC0\xAF", "\"\\xC0\\xAF\""},
      {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},
      {"\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(LogfmtValue(c.value), c.written) << c.value;
  }
}

TEST(LogfmtTest, ALineHasTimeLevelMessageAndTheFieldsInOrder) {
  // 2024-05-01 08:05:09.042 UTC
  const std::chrono::system_clock::time_point time{std::chrono::milliseconds(1714550709042)};
  EXPECT_EQ(LogLine(time, "warn", "probe failed",
                    {{"target", "Plant 1.Prf"}, {"outcome", "timed_out"}, {"reason", "x\ny"}}),
            "time=2024-05-01T08:05:09.042Z level=warn msg=\"probe failed\" target=\"Plant 1.Prf\" "
            "outcome=timed_out reason=\"x\\ny\"\n");
  std::vector<std::string> lines;
  TLogger([&](const std::string& line) { lines.push_back(line); }).Info("started");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("time=")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("Z level=info msg=started\n")) << lines[0];
}

}  // namespace
}  // namespace kelvarn
