#include "output/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace kelvarn {
namespace {

class TraceTest : public ::testing::Test {
 protected:
  TraceTest() {
    ctx.Os = &os;
    ctx.SensorDir = "/opt/sensor";
  }
  std::string& File() { return os.Files[TraceFilePath(ctx.SensorDir)]; }

  testing::TFakePlatform os;
  TRunContext ctx;
};

TEST(TraceFilePathTest, ProfilerTrcInTheSensorDirectory) {
#ifdef _WIN32
  EXPECT_EQ(TraceFilePath("C:\\PRTG\\Custom Sensors\\ExeXml"),
            "C:\\PRTG\\Custom Sensors\\ExeXml\\Profiler.Trc");
#else
  EXPECT_EQ(TraceFilePath("/opt/sensor"), "/opt/sensor/Profiler.Trc");
#endif
}

TEST_F(TraceTest, LinesCarryTheTimeOfWriting) {
  ASSERT_TRUE(OpenTraceFile(ctx));
  EXPECT_TRUE(ctx.TraceOn);
  EXPECT_EQ(File(), "");

  struct TCase {
    TClockTime Now;
    std::string Message;
  } cases[] = {
      {{8, 5, 9}, "SNS Kelvarn Ver 3.2 / 18.01.22"},
      {{23, 59, 59}, "SPS Starting Connection..."},
      {{0, 0, 0}, "DMP 01 2C  .. .. .."},
      {{12, 30, 0}, ""},
      {{9, 10, 11}, "Text <&> kept as it is "},
      // A line break in a quoted profile text must not split the line.
      {{9, 10, 12}, std::string("Get a\rb\nc\0\t\xE4", 12)},
  };
  for (const TCase& c : cases) {
    os.Now = c.Now;
    Trace(ctx, c.Message);
  }
  CloseTraceFile(ctx);
  EXPECT_EQ(File(),
            "08:05:09 SNS Kelvarn Ver 3.2 / 18.01.22\r\n"
            "23:59:59 SPS Starting Connection...\r\n"
            "00:00:00 DMP 01 2C  .. .. ..\r\n"
            "12:30:00 \r\n"
            "09:10:11 Text <&> kept as it is \r\n"
            "09:10:12 Get a b c\t\xE4\r\n");
  EXPECT_EQ(os.Stdout, "");
}

TEST_F(TraceTest, NothingWithoutTracing) {
  Trace(ctx, "SPS Starting Connection...");
  EXPECT_TRUE(os.Files.empty());
  EXPECT_FALSE(ctx.TraceOn);
  CloseTraceFile(ctx);  // nothing open: harmless
  EXPECT_TRUE(os.Files.empty());
}

TEST_F(TraceTest, NothingAfterClosing) {
  ASSERT_TRUE(OpenTraceFile(ctx));
  Trace(ctx, "SPS Ending Connection...");
  CloseTraceFile(ctx);
  Trace(ctx, "late");
  EXPECT_TRUE(ctx.TraceOn);
  EXPECT_EQ(File(), "08:05:09 SPS Ending Connection...\r\n");
}

TEST_F(TraceTest, EachRunReplacesTheFile) {
  File() = "07:00:00 an older run\r\n";
  ASSERT_TRUE(OpenTraceFile(ctx));
  EXPECT_EQ(File(), "");
  Trace(ctx, "first");
  CloseTraceFile(ctx);

  TRunContext second;
  second.Os = &os;
  second.SensorDir = ctx.SensorDir;
  ASSERT_TRUE(OpenTraceFile(second));
  Trace(second, "second");
  CloseTraceFile(second);
  EXPECT_EQ(File(), "08:05:09 second\r\n");
}

TEST_F(TraceTest, FileThatCannotBeCreated) {
  os.Uncreatable.insert(TraceFilePath(ctx.SensorDir));
  EXPECT_FALSE(OpenTraceFile(ctx));
  EXPECT_FALSE(ctx.TraceOn);
  EXPECT_EQ(ctx.TraceFile, nullptr);
  Trace(ctx, "SPS Starting Connection...");
  EXPECT_TRUE(os.Files.empty());
}

}  // namespace
}  // namespace kelvarn
