#include "run/outcome_report.h"

#include <gtest/gtest.h>

#include "plc/s7client.h"
#include "profile/entry_parser.h"
#include "support/fake_cli.h"
#include "support/test_run.h"
#include "values/decode.h"

namespace kelvarn {
namespace {

using testing::FakeCli;
using TLines = std::vector<std::string>;

class CheckResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetFakeCli();
    FakeCli().ErrorTexts[7] = "  TCP : Connection refused - check the address \t";
    ASSERT_TRUE(run.Traced());
  }
  testing::TTestRun run{dlContext};
  TRunContext& ctx = run.ctx;
  testing::TFakePlatform& os = run.os;
};

TEST_F(CheckResultTest, ZeroIsSuccessAndLeavesNoTrace) {
  EXPECT_TRUE(CheckResult(ctx, 0, "Unit Connection"));
  EXPECT_FALSE(ctx.ErrorSeen);
  EXPECT_EQ(os.Stdout, "");
  EXPECT_EQ(run.TraceText(), "");
}

TEST_F(CheckResultTest, FailureIsTracedReportedAndTrimmed) {
  EXPECT_FALSE(CheckResult(ctx, 7, " Unit Connection "));
  EXPECT_TRUE(ctx.ErrorSeen);
  EXPECT_EQ(
      run.TraceText(),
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

TEST(ReportEntryErrorTest, TracesAndReportsUnderTheAreaCode) {
  testing::TTestRun run(dlStatistic);
  ASSERT_TRUE(run.Traced());

  TAddressCarry carry;
  ReportEntryError(run.ctx, ParseEntry("DB1.DBWx: Level", &carry),
                   "Invalid address (DB1.DBWx: Level)");

  EXPECT_TRUE(run.ctx.ErrorSeen);
  EXPECT_EQ(run.ctx.ChannelCount, 0);
  EXPECT_EQ(run.os.Stdout, "# Error: DW-Read: Invalid address (DB1.DBWx: Level)\r\n");
  CloseTraceFile(run.ctx);
  EXPECT_EQ(run.TraceText(), "08:05:09 SPS DW-Read --> Invalid address (DB1.DBWx: Level)\r\n");
}

TEST(ReportEntryErrorTest, WithoutTraceOnlyTheReport) {
  testing::TTestRun run(dlContext);
  TAddressCarry carry;
  ReportEntryError(run.ctx, ParseEntry("MX1.9: Pump", &carry),
                   "Bit number must be 0 to 7 (MX1.9: Pump)");
  EXPECT_TRUE(run.ctx.ErrorSeen);
  EXPECT_EQ(run.os.Stdout, "# Error: MX-Read: Bit number must be 0 to 7 (MX1.9: Pump)\r\n");
  EXPECT_EQ(run.os.Files.size(), 0u);
}

// One entry's read as the document and the trace show it: one channel, or one read error.
class ReportEntryReadTest : public ::testing::Test {
 protected:
  void Report(const std::string& slot, const std::vector<uint8_t>& bytes, int code = 0) {
    TAddressCarry carry;
    const TParsedEntry entry = ParseEntry(slot, &carry);
    TReading reading;
    if (code != 0) {
      reading.Error = TReadingError::Library;
      reading.Code = code;
    } else {
      reading = DecodeReading(entry, bytes, TDecodeContext());
    }
    ReportEntryRead(run.ctx, entry, reading);
  }
  testing::TTestRun run;
};

TEST_F(ReportEntryReadTest, RealChannelIsMarkedAsDecimal) {
  Report("DB10.DBD4: Pressure;bar;Real", {0x41, 0xAA, 0x66, 0x66});
  EXPECT_EQ(run.ctx.ChannelCount, 1);
  EXPECT_FALSE(run.ctx.ErrorSeen);
  EXPECT_NE(run.os.Stdout.find("<Channel>DB10.DBD4: Pressure</Channel>"), std::string::npos);
  EXPECT_NE(run.os.Stdout.find("<CustomUnit>bar</CustomUnit>\r\n<Float>1</Float>\r\n"
                               "<Value>21.299</Value>"),
            std::string::npos)
      << run.os.Stdout;

  run.os.Stdout.clear();
  Report("MD4: Count;pcs;DInt", {0x41, 0xAA, 0x66, 0x66});
  EXPECT_EQ(run.ctx.ChannelCount, 2);
  EXPECT_EQ(run.os.Stdout.find("<Float>"), std::string::npos) << run.os.Stdout;
  EXPECT_NE(run.os.Stdout.find("<Value>1101686374</Value>"), std::string::npos) << run.os.Stdout;
}

TEST_F(ReportEntryReadTest, RealWordIsReportedInsteadOfAChannel) {
  run.ctx.Dialect = dlStatistic;
  ASSERT_TRUE(run.Traced());
  Report("MW4: Temp;C;Real", {0x41, 0xAA});
  EXPECT_EQ(run.ctx.ChannelCount, 0);
  EXPECT_TRUE(run.ctx.ErrorSeen);
  EXPECT_EQ(run.os.Stdout, "# Error: MW-Read: Real needs a double word (MW4: Temp)\r\n");
  // The bytes came: the dump is traced ahead of the decoding's verdict.
  EXPECT_EQ(run.TraceLines(), (TLines{"DMP 41 AA  .. .. .. .. .. .. .. .. .. .. .. ..",
                                      "SPS MW-Read --> Real needs a double word (MW4: Temp)"}));
}

TEST_F(ReportEntryReadTest, FailedReadShowsNeitherDumpNorChannel) {
  testing::ResetFakeCli();
  FakeCli().ErrorTexts[0x50] = "CPU : Address out of range";
  run.ctx.Dialect = dlContext;
  ASSERT_TRUE(run.Traced());
  Report("MW10: Speed", {0x01, 0x2C}, 0x50);
  EXPECT_EQ(run.ctx.ChannelCount, 0);
  EXPECT_EQ(run.os.Stdout, "# Error: MW-Read: SPS CPU : Address out of range\r\n");
  EXPECT_EQ(run.TraceLines(), (TLines{"SPS MW-Read --> SPS CPU : Address out of range"}));
}

// The trace of the connection set-up, as its steps and its outcome are reported.
class ReportConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetFakeCli();
    FakeCli().ErrorTexts[3] = "TCP : Connection refused";
    connection.Address = "10.0.0.5";
    connection.Rack = 0;
    connection.Slot = 2;
    run.ctx.Client = &client;
    ASSERT_TRUE(run.Traced());
  }
  testing::TTestRun run{dlStatistic};
  TS7Client client;
  TConnection connection;
};

TEST_F(ReportConnectionTest, ConnectedByRackAndSlot) {
  run.ctx.ConnType = 2;
  ReportConnectStep(run.ctx, TConnectStep::TypeSet);
  EXPECT_TRUE(ReportConnection(run.ctx, connection, 0));
  EXPECT_EQ(run.TraceLines(),
            (TLines{"SPS Connection-Type: OP", "SPS Connected: 10.0.0.5 Rack=0, Slot=2",
                    "PDU Requested = 480", "PDU Negotiated = 240"}));
  EXPECT_EQ(run.os.Stdout, "");
  EXPECT_FALSE(run.ctx.ErrorSeen);
}

TEST_F(ReportConnectionTest, ConnectedByTsaps) {
  connection.ByTsap = true;
  connection.LocalTsapText = "01.00";
  connection.RemoteTsapText = "02.00";
  EXPECT_TRUE(ReportConnection(run.ctx, connection, 0));
  EXPECT_EQ(run.TraceLines()[0], "SPS Connected: 10.0.0.5, LTsap=01.00, RTsap=02.00");
}

TEST_F(ReportConnectionTest, FailureIsOneReportAfterTheRetryLine) {
  ReportConnectStep(run.ctx, TConnectStep::TypeSet);
  ReportConnectStep(run.ctx, TConnectStep::Retrying);
  EXPECT_FALSE(ReportConnection(run.ctx, connection, 3));
  EXPECT_EQ(run.TraceLines(), (TLines{"SPS Connection-Type: PG", "SPS Connection failed - Retry",
                                      "SPS Unit Connection --> SPS TCP : Connection refused"}));
  EXPECT_EQ(run.os.Stdout, "# Error: Unit Connection: SPS TCP : Connection refused\r\n");
  EXPECT_TRUE(run.ctx.ErrorSeen);
}

}  // namespace
}  // namespace kelvarn
