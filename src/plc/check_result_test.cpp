#include "plc/check_result.h"

#include <gtest/gtest.h>

#include "output/trace.h"
#include "support/fake_cli.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

using testing::FakeCli;

class CheckResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetFakeCli();
    FakeCli().ErrorTexts[7] = "  TCP : Connection refused - check the address \t";
    ctx.Os = &os;
    ctx.Dialect = dlContext;
    ctx.SensorDir = "/s";
    ASSERT_TRUE(OpenTraceFile(ctx));
  }
  std::string TraceText() { return os.Files[TraceFilePath("/s")]; }
  testing::TFakePlatform os;
  TRunContext ctx;
};

TEST_F(CheckResultTest, ZeroIsSuccessAndLeavesNoTrace) {
  EXPECT_TRUE(CheckResult(ctx, 0, "Unit Connection"));
  EXPECT_FALSE(ctx.ErrorSeen);
  EXPECT_EQ(os.Stdout, "");
  EXPECT_EQ(TraceText(), "");
}

TEST_F(CheckResultTest, FailureIsTracedReportedAndTrimmed) {
  EXPECT_FALSE(CheckResult(ctx, 7, " Unit Connection "));
  EXPECT_TRUE(ctx.ErrorSeen);
  EXPECT_EQ(
      TraceText(),
      "08:05:09 SPS Unit Connection --> SPS TCP : Connection refused - check the address\r\n");
  EXPECT_EQ(os.Stdout,
            "# Error: Unit Connection: SPS TCP : Connection refused - check the address\r\n");
}

TEST_F(CheckResultTest, ErrorTexts) {
  struct TCase {
    int code;
    bool unterminated;
    std::string report;
  } cases[] = {
      {-1, false, "# Error: MW-Read: SPS Library Error (-1)\r\n"},
      {-2, false, "# Error: MW-Read: SPS Library Error (-1)\r\n"},
      {99, false, "# Error: MW-Read: SPS LIB : Error getting text\r\n"},
      {7, true, "# Error: MW-Read: SPS " + std::string(1024, 'x') + "\r\n"},
  };
  for (const TCase& c : cases) {
    os.Stdout.clear();
    FakeCli().ErrorTextUnterminated = c.unterminated;
    EXPECT_FALSE(CheckResult(ctx, c.code, "MW-Read"));
    EXPECT_EQ(os.Stdout, c.report) << c.code;
  }
}

}  // namespace
}  // namespace kelvarn
