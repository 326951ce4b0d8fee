#include "plc/entry_error.h"

#include <gtest/gtest.h>

#include "output/trace.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

TEST(ReportEntryErrorTest, TracesAndReportsUnderTheAreaCode) {
  testing::TFakePlatform os;
  TRunContext ctx;
  ctx.Os = &os;
  ctx.Dialect = dlStatistic;
  ctx.SensorDir = "C:\\Sensor";
  ASSERT_TRUE(OpenTraceFile(ctx));

  ReportEntryError(ctx, "DW", "Invalid address (DB1.DBWx: Level)");

  EXPECT_TRUE(ctx.ErrorSeen);
  EXPECT_EQ(ctx.ChannelCount, 0);
  EXPECT_EQ(os.Stdout, "# Error: DW-Read: Invalid address (DB1.DBWx: Level)\r\n");
  CloseTraceFile(ctx);
  EXPECT_EQ(os.Files[TraceFilePath(ctx.SensorDir)],
            "08:05:09 SPS DW-Read --> Invalid address (DB1.DBWx: Level)\r\n");
}

TEST(ReportEntryErrorTest, WithoutTraceOnlyTheReport) {
  testing::TFakePlatform os;
  TRunContext ctx;
  ctx.Os = &os;
  ctx.Dialect = dlContext;
  ReportEntryError(ctx, "MX", "Bit number must be 0 to 7 (MX1.9: Pump)");
  EXPECT_TRUE(ctx.ErrorSeen);
  EXPECT_EQ(os.Stdout, "# Error: MX-Read: Bit number must be 0 to 7 (MX1.9: Pump)\r\n");
  EXPECT_EQ(os.Files.size(), 0u);
}

}  // namespace
}  // namespace kelvarn
