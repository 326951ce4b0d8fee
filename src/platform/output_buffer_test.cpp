#include "platform/output_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kelvarn {
namespace {

class OutputBufferTest : public ::testing::Test {
 protected:
  std::vector<std::string> writes;
  bool fail = false;
  TOutputBuffer out{[this](std::string_view bytes) -> TStatus {
    if (fail) return Failure("Broken pipe");
    writes.emplace_back(bytes);
    return {};
  }};
};

TEST_F(OutputBufferTest, GathersUntilFlushedAndWritesTheBytesUnchanged) {
  out.Append("\r\n<Prtg>\r\n");
  out.Append(std::string("a\0\xFF\r\n", 5));
  out.Append("");
  EXPECT_TRUE(writes.empty());
  out.Flush();
  EXPECT_EQ(writes, (std::vector<std::string>{std::string("\r\n<Prtg>\r\na\0\xFF\r\n", 15)}));
  out.Flush();
  EXPECT_EQ(writes.size(), 1u) << "nothing gathered, nothing written";
}

TEST_F(OutputBufferTest, WritesOnceTheCapacityIsReached) {
  const std::string line(100, 'x');
  std::string all;
  while (all.size() + line.size() < TOutputBuffer::kCapacity) {
    out.Append(line);
    all += line;
  }
  EXPECT_TRUE(writes.empty());
  out.Append(line);
  all += line;
  ASSERT_EQ(writes.size(), 1u);
  out.Append("tail");
  out.Flush();
  EXPECT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0] + writes[1], all + "tail");
}

TEST_F(OutputBufferTest, FailedWriteThrowsWithItsCauseAndDropsTheBytes) {
  out.Append("document");
  fail = true;
  try {
    out.Flush();
    FAIL() << "a failed write must throw";
  } catch (const TOutputFailure& failure) {
    EXPECT_STREQ(failure.what(), "cannot write to standard output: Broken pipe");
  }
  fail = false;
  out.Flush();
  EXPECT_TRUE(writes.empty());
  fail = true;
  EXPECT_THROW(out.Append(std::string(TOutputBuffer::kCapacity, 'x')), TOutputFailure);
}

}  // namespace
}  // namespace kelvarn
