#include "output/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "output/dialects.h"
#include "output/line_writer.h"
#include "output/trace.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

// The lines joined as the document carries them, each ending with CR LF.
std::string Doc(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string_view DialectName(TDialect dialect) { return DialectInfo(dialect).Word; }

enum class TKind { Whole, Decimal };

// A channel as the decoding hands it over; the PRTG dialects show its value text.
void EmitChannel(TRunContext& ctx, const std::string& name, const std::string& value,
                 const std::string& unit, TKind kind) {
  TChannel channel;
  channel.Name = name;
  channel.Value = value;
  channel.Number = value;
  channel.Unit = unit;
  channel.Decimal = kind == TKind::Decimal;
  EmitChannel(ctx, channel);
}

// Counts the writes to standard output, so that each operation can be seen to write its lines
// in one piece.
class TCountingPlatform : public testing::TFakePlatform {
 public:
  int Writes = 0;
  void WriteStdout(std::string_view bytes) override {
    ++Writes;
    TFakePlatform::WriteStdout(bytes);
  }
};

class DocumentTest : public ::testing::Test {
 protected:
  DocumentTest() { ctx.Os = &os; }
  std::string Run(TDialect dialect, const std::function<void(TRunContext&)>& steps) {
    // A run's writer is that of its dialect: another dialect is another run.
    ctx.Dialect = dialect;
    ctx.Document.reset();
    steps(ctx);
    return os.Stdout;
  }

  TCountingPlatform os;
  TRunContext ctx;
};

TEST_F(DocumentTest, ChannelWithAndWithoutUnit) {
  struct TCase {
    TDialect Dialect;
    std::string Unit;
    std::string Expected;
  } cases[] = {
      {dlXml, "mm",
       Doc({"", "<Result><Channel>Tank 1: Level</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>mm</CustomUnit>", "<Value>42</Value></Result>"})},
      {dlXml, "",
       Doc({"", "<Result><Channel>Tank 1: Level</Channel>", "<Value>42</Value></Result>"})},
      {dlStatistic, "mm",
       Doc({"Message.Tank_1__Level: Tank 1: Level (mm)", "Statistic.Tank_1__Level: 42", ""})},
      {dlStatistic, "",
       Doc({"Message.Tank_1__Level: Tank 1: Level (#)", "Statistic.Tank_1__Level: 42", ""})},
      {dlContext, "mm", Doc({"ConText.Tank_1__Level 42, <Tank 1: Level (mm)>"})},
      {dlContext, "", Doc({"ConText.Tank_1__Level 42, <Tank 1: Level (#)>"})},
  };
  for (const TCase& c : cases) {
    TCountingPlatform fresh;
    TRunContext run;
    run.Os = &fresh;
    run.Dialect = c.Dialect;
    EmitChannel(run, "Tank 1: Level", "42", c.Unit, TKind::Whole);
    EXPECT_EQ(fresh.Stdout, c.Expected) << DialectName(c.Dialect) << " unit '" << c.Unit << "'";
    EXPECT_EQ(fresh.Writes, 1) << DialectName(c.Dialect);
    EXPECT_EQ(run.ChannelCount, 1);
  }
}

// Whole documents of every road a run can take, in every dialect, byte for byte.
TEST(WholeDocumentTest, EveryCaseInEveryDialect) {
  auto without_errors = [](TRunContext& ctx) {
    OpenDocument(ctx);
    EmitChannel(ctx, "MW10: Speed", "300", "rpm", TKind::Whole);
    EmitChannel(ctx, "DB10.DBD4: Level", "1.250", "", TKind::Decimal);
    EmitSummary(ctx, "  (SPS) Plant: Values of Scan=All \t");
    CloseDocument(ctx);
  };
  auto with_read_errors = [](TRunContext& ctx) {
    OpenDocument(ctx);
    EmitChannel(ctx, "MW10: Speed", "300", "rpm", TKind::Whole);
    ReportReadError(ctx, " DD-Read: CPU : Item not available ");
    EmitChannel(ctx, "MW12", "7", "", TKind::Whole);
    CloseDocument(ctx);
  };
  auto connection_failed = [](TRunContext& ctx) {
    OpenDocument(ctx);
    ReportReadError(ctx, "Unit Connection: TCP : Connection timed out");
    CloseDocument(ctx);
  };
  auto fatal = [](TRunContext& ctx) {
    OpenDocument(ctx);
    EmitChannel(ctx, "MW10: Speed", "300", "rpm", TKind::Whole);
    ReportFatalError(ctx, " Error 1008: SPS Date/Time failed... ");
  };
  auto setup = [](TRunContext& ctx) {
    ReportSetupError(ctx, "  Error 1006: Profile C:\\Sensor\\x.prf missing...");
  };

  struct TCase {
    const char* Name;
    std::function<void(TRunContext&)> Steps;
    std::string Xml, Statistic, Context;
  } cases[] = {
      {"without errors", without_errors,
       Doc({"", "<Prtg>", "", "<Result><Channel>MW10: Speed</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>rpm</CustomUnit>", "<Value>300</Value></Result>", "",
            "<Result><Channel>DB10.DBD4: Level</Channel>", "<Float>1</Float>",
            "<Value>1.250</Value></Result>", "", "<Text>(SPS) Plant: Values of Scan=All</Text>", "",
            "</Prtg>", ""}),
       Doc({"Message.MW10__Speed: MW10: Speed (rpm)", "Statistic.MW10__Speed: 300", "",
            "Message.DB10.DBD4__Level: DB10.DBD4: Level (#)", "Statistic.DB10.DBD4__Level: 1.250",
            "", "# (SPS) Plant: Values of Scan=All", ""}),
       Doc({"ConText.MW10__Speed 300, <MW10: Speed (rpm)>",
            "ConText.DB10.DBD4__Level 1.250, <DB10.DBD4: Level (#)>",
            "# (SPS) Plant: Values of Scan=All", ""})},
      {"with read errors", with_read_errors,
       Doc({"", "<Prtg>", "", "<Result><Channel>MW10: Speed</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>rpm</CustomUnit>", "<Value>300</Value></Result>", "<Error>1</Error>",
            "<Text>DD-Read: CPU : Item not available</Text>", "", "",
            "<Result><Channel>MW12</Channel>", "<Value>7</Value></Result>", "", "</Prtg>", ""}),
       Doc({"Message.MW10__Speed: MW10: Speed (rpm)", "Statistic.MW10__Speed: 300", "",
            "# Error: DD-Read: CPU : Item not available", "Message.MW12: MW12 (#)",
            "Statistic.MW12: 7", "", ""}),
       Doc({"ConText.MW10__Speed 300, <MW10: Speed (rpm)>",
            "# Error: DD-Read: CPU : Item not available", "ConText.MW12 7, <MW12 (#)>", ""})},
      {"connection failed", connection_failed,
       Doc({"", "<Prtg>", "<Error>1</Error>",
            "<Text>Unit Connection: TCP : Connection timed out</Text>", "", "", "</Prtg>", ""}),
       Doc({"# Error: Unit Connection: TCP : Connection timed out", ""}),
       Doc({"# Error: Unit Connection: TCP : Connection timed out", ""})},
      {"fatal error", fatal,
       Doc({"", "<Prtg>", "", "<Result><Channel>MW10: Speed</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>rpm</CustomUnit>", "<Value>300</Value></Result>", "<Error>1</Error>",
            "<Text>Error 1008: SPS Date/Time failed...</Text>", "", "</Prtg>"}),
       Doc({"Message.MW10__Speed: MW10: Speed (rpm)", "Statistic.MW10__Speed: 300", "",
            "# Error: Error 1008: SPS Date/Time failed..."}),
       Doc({"ConText.MW10__Speed 300, <MW10: Speed (rpm)>",
            "# Error: Error 1008: SPS Date/Time failed..."})},
      {"setup error", setup,
       Doc({"<Prtg>", "", "<Error>1</Error>",
            "<Text>Error 1006: Profile C:\\Sensor\\x.prf missing...</Text>", "", "</Prtg>"}),
       Doc({"  Error 1006: Profile C:\\Sensor\\x.prf missing..."}),
       Doc({"  Error 1006: Profile C:\\Sensor\\x.prf missing..."})},
  };

  for (const TCase& c : cases) {
    for (TDialect dialect : {dlXml, dlStatistic, dlContext}) {
      testing::TFakePlatform os;
      TRunContext ctx;
      ctx.Os = &os;
      ctx.Dialect = dialect;
      c.Steps(ctx);
      const std::string& expected = dialect == dlXml         ? c.Xml
                                    : dialect == dlStatistic ? c.Statistic
                                                             : c.Context;
      EXPECT_EQ(os.Stdout, expected) << c.Name << " in " << DialectName(dialect);
    }
  }
}

TEST_F(DocumentTest, ReadAndFatalErrorsSetErrorSeen) {
  OpenDocument(ctx);
  EmitChannel(ctx, "MW10", "1", "", TKind::Whole);
  EXPECT_FALSE(ctx.ErrorSeen);
  ReportReadError(ctx, "MB-Read: failed");
  EXPECT_TRUE(ctx.ErrorSeen);

  TRunContext fatal;
  fatal.Os = &os;
  ReportFatalError(fatal, "Error 1008: SPS Date/Time failed...");
  EXPECT_TRUE(fatal.ErrorSeen);
}

TEST_F(DocumentTest, EmptyMessagesKeepTheirFrame) {
  EXPECT_EQ(Run(dlXml, [](TRunContext& c) { ReportReadError(c, "   "); }),
            Doc({"<Error>1</Error>", "<Text></Text>", ""}));
  os.Stdout.clear();
  EXPECT_EQ(Run(dlStatistic, [](TRunContext& c) { ReportReadError(c, ""); }), Doc({"# Error: "}));
  os.Stdout.clear();
  EXPECT_EQ(Run(dlContext, [](TRunContext& c) { ReportFatalError(c, " "); }), Doc({"# Error: "}));
}

TEST_F(DocumentTest, StatisticShowsTheFirstTenChannelsOnly) {
  for (TDialect dialect : {dlXml, dlStatistic, dlContext}) {
    testing::TFakePlatform fresh;
    TRunContext run;
    run.Os = &fresh;
    run.Dialect = dialect;
    std::string tenth;
    for (int i = 1; i <= 12; ++i) {
      EmitChannel(run, "C" + std::to_string(i), std::to_string(i), "", TKind::Whole);
      if (i == 10) tenth = fresh.Stdout;
    }
    EXPECT_EQ(run.ChannelCount, 12) << DialectName(dialect);
    const bool dropped = fresh.Stdout == tenth;
    EXPECT_EQ(dropped, dialect == dlStatistic) << DialectName(dialect);
    EXPECT_NE(tenth.find("C10"), std::string::npos) << DialectName(dialect);
  }
}

TEST_F(DocumentTest, CountingGoesOnAcrossTheLimit) {
  ctx.Dialect = dlStatistic;
  for (int i = 1; i <= 9; ++i) EmitChannel(ctx, "C" + std::to_string(i), "1", "", TKind::Whole);
  os.Stdout.clear();
  EmitChannel(ctx, "Tenth", "1", "", TKind::Whole);
  EXPECT_EQ(os.Stdout, Doc({"Message.Tenth: Tenth (#)", "Statistic.Tenth: 1", ""}));
  os.Stdout.clear();
  EmitChannel(ctx, "Eleventh", "1", "", TKind::Whole);
  EXPECT_EQ(os.Stdout, "");
  EXPECT_EQ(ctx.ChannelCount, 11);
}

// The XML document must stay well formed whatever the profile's names and units hold.
TEST_F(DocumentTest, XmlEscapesMarkupCharacters) {
  OpenDocument(ctx);
  os.Stdout.clear();
  EmitChannel(ctx, "A<B>&C", "1&2", "<m>", TKind::Whole);
  ReportReadError(ctx, " x < y & z > 0 ");
  EmitSummary(ctx, "R&D <ok>");
  ReportFatalError(ctx, "a&b");
  EXPECT_EQ(os.Stdout,
            Doc({"", "<Result><Channel>A&lt;B&gt;&amp;C</Channel>", "<Unit>Custom</Unit>",
                 "<CustomUnit>&lt;m&gt;</CustomUnit>", "<Value>1&amp;2</Value></Result>",
                 "<Error>1</Error>", "<Text>x &lt; y &amp; z &gt; 0</Text>", "", "",
                 "<Text>R&amp;D &lt;ok&gt;</Text>", "<Error>1</Error>", "<Text>a&amp;b</Text>", "",
                 "</Prtg>"}));

  os.Stdout.clear();
  ReportSetupError(ctx, "Error 1006: Profile <&> missing...");
  EXPECT_EQ(os.Stdout,
            Doc({"<Prtg>", "", "<Error>1</Error>",
                 "<Text>Error 1006: Profile &lt;&amp;&gt; missing...</Text>", "", "</Prtg>"}));
}

TEST_F(DocumentTest, LineDialectsLeaveMarkupAlone) {
  EXPECT_EQ(Run(dlStatistic,
                [](TRunContext& c) {
                  EmitChannel(c, "A<B>&C", "1&2", "<m>", TKind::Whole);
                  ReportReadError(c, "x < y & z");
                  EmitSummary(c, "R&D");
                }),
            Doc({"Message.A<B>&C: A<B>&C (<m>)", "Statistic.A<B>&C: 1&2", "", "# Error: x < y & z",
                 "# R&D"}));
  os.Stdout.clear();
  EXPECT_EQ(Run(dlContext,
                [](TRunContext& c) {
                  EmitChannel(c, "A<B>&C", "1&2", "<m>", TKind::Whole);
                  ReportSetupError(c, " <&> ");
                }),
            Doc({"ConText.A<B>&C 1&2, <A<B>&C (<m>)>", " <&> "}));
}

// Control characters from an editor or a copy from a controller tool must neither break the XML
// nor start a line of their own (a "Statistic." line injected by a name).
TEST_F(DocumentTest, ProfileTextPassesTheTextFilterInEveryDialect) {
  const std::string name("Tank\r\nStatistic.X: 9\x1B[0m\0", 25);
  const std::string unit("m\x07\xB3", 3);
  const auto steps = [&](TRunContext& c) {
    EmitChannel(c, name, "1", unit, TKind::Whole);
    ReportReadError(c, "MB-Read: Invalid address (a\rb\x01)");
    EmitSummary(c, "(SPS) Boiler\nhouse\t1");
  };
  const std::string key = "Tank__Statistic.X__9_0m";
  struct TCase {
    TDialect Dialect;
    std::string Expected;
  } const cases[] = {
      {dlXml, Doc({"", "<Result><Channel>Tank  Statistic.X: 9[0m</Channel>", "<Unit>Custom</Unit>",
                   "<CustomUnit>m\xB3</CustomUnit>", "<Value>1</Value></Result>",
                   "<Error>1</Error>", "<Text>MB-Read: Invalid address (a b)</Text>", "", "",
                   "<Text>(SPS) Boiler house\t1</Text>"})},
      {dlStatistic,
       Doc({"Message." + key + ": Tank  Statistic.X: 9[0m (m\xB3)", "Statistic." + key + ": 1", "",
            "# Error: MB-Read: Invalid address (a b)", "# (SPS) Boiler house\t1"})},
      {dlContext, Doc({"ConText." + key + " 1, <Tank  Statistic.X: 9[0m (m\xB3)>",
                       "# Error: MB-Read: Invalid address (a b)", "# (SPS) Boiler house\t1"})},
  };
  for (const TCase& c : cases) {
    os.Stdout.clear();
    EXPECT_EQ(Run(c.Dialect, steps), c.Expected) << DialectName(c.Dialect);
  }
  os.Stdout.clear();
  ReportSetupError(ctx, "Error 1006: Profile /x\r\ny.Prf missing...");
  EXPECT_EQ(os.Stdout, Doc({"Error 1006: Profile /x  y.Prf missing..."}));
}

TEST_F(DocumentTest, RealChannelsAreMarkedFloatInXmlOnly) {
  EXPECT_EQ(Run(dlXml,
                [](TRunContext& c) {
                  EmitChannel(c, "DB1.DBD0: T", "21.500", "C", TKind::Decimal);
                  EmitChannel(c, "DB1.DBD4", "3.000", "", TKind::Decimal);
                }),
            Doc({"", "<Result><Channel>DB1.DBD0: T</Channel>", "<Unit>Custom</Unit>",
                 "<CustomUnit>C</CustomUnit>", "<Float>1</Float>", "<Value>21.500</Value></Result>",
                 "", "<Result><Channel>DB1.DBD4</Channel>", "<Float>1</Float>",
                 "<Value>3.000</Value></Result>"}));

  // The mark follows the kind, not the look of the value, and the line dialects ignore it.
  os.Stdout.clear();
  EXPECT_EQ(Run(dlXml, [](TRunContext& c) { EmitChannel(c, "MW0", "1.5", "", TKind::Whole); }),
            Doc({"", "<Result><Channel>MW0</Channel>", "<Value>1.5</Value></Result>"}));
  for (TDialect dialect : {dlStatistic, dlContext}) {
    std::string real, whole;
    os.Stdout.clear();
    real = Run(dialect, [](TRunContext& c) { EmitChannel(c, "X", "1.0", "", TKind::Decimal); });
    os.Stdout.clear();
    whole = Run(dialect, [](TRunContext& c) { EmitChannel(c, "X", "1.0", "", TKind::Whole); });
    EXPECT_EQ(real, whole) << DialectName(dialect);
  }
}

TEST_F(DocumentTest, FatalErrorTracesTheUntrimmedMessage) {
  ctx.SensorDir = "/sensor";
  ASSERT_TRUE(OpenTraceFile(ctx));
  os.Now = {23, 59, 1};
  ReportFatalError(ctx, "  Error 1008: SPS Date/Time failed... ");
  CloseTraceFile(ctx);
  EXPECT_EQ(os.Files[TraceFilePath("/sensor")],
            Doc({"23:59:01 SPS   Error 1008: SPS Date/Time failed... "}));
  EXPECT_EQ(os.Stdout, Doc({"<Error>1</Error>", "<Text>Error 1008: SPS Date/Time failed...</Text>",
                            "", "</Prtg>"}));
}

TEST_F(DocumentTest, EveryOperationWritesOnce) {
  for (TDialect dialect : {dlXml, dlStatistic, dlContext}) {
    TCountingPlatform fresh;
    TRunContext run;
    run.Os = &fresh;
    run.Dialect = dialect;
    OpenDocument(run);
    EmitChannel(run, "A", "1", "u", TKind::Decimal);
    ReportReadError(run, "e");
    EmitSummary(run, "s");
    CloseDocument(run);
    ReportFatalError(run, "f");
    ReportSetupError(run, "g");
    // The line dialects write nothing on opening.
    EXPECT_EQ(fresh.Writes, dialect == dlXml ? 7 : 6) << DialectName(dialect);
  }
}

TEST_F(DocumentTest, FailedStandardOutputIsNotSwallowed) {
  os.FailStdout = true;
  EXPECT_THROW(EmitChannel(ctx, "A", "1", "", TKind::Whole), TOutputFailure);
  EXPECT_EQ(ctx.ChannelCount, 1);
}

TEST(SanitiseNameTest, Cases) {
  const std::string nine = " /\\[]*():";
  const std::string letters150(150, 'a');
  std::string blank_at_10 = letters150;
  blank_at_10[9] = ' ';
  blank_at_10[120] = ':';  // beyond the cut: dropped, not replaced
  std::string unfit_late =
      std::string(20, 'b') + ":" + std::string(20, 'b') + " " + std::string(150, 'c');

  struct TCase {
    std::string Name;
    std::string Expected;
  } cases[] = {
      {"Tank 1: Level", "Tank_1__Level"},
      {"DB10.DBD4", "DB10.DBD4"},
      {"_", "_"},
      {"", ""},
      {"a/b\\c[d]e*f(g)h:i j", "a_b_c_d_e_f_g_h_i_j"},
      {nine, "_________"},
      {letters150, letters150},
      {blank_at_10, std::string(9, 'a') + "_" + std::string(99, 'a')},
      {std::string(100, '*'), std::string(100, '_')},
      {std::string(101, '('), std::string(100, '_')},
      {nine + std::string(150, 'z'), std::string(9, '_') + std::string(91, 'z')},
      // The first unfit character sets the cut even when a character earlier in the list of
      // nine is replaced first.
      {unfit_late, std::string(20, 'b') + "_" + std::string(20, 'b') + "_" + std::string(78, 'c')},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SanitiseName(c.Name), c.Expected) << "'" << c.Name << "'";
  }
  EXPECT_EQ(SanitiseName(blank_at_10).size(), 109u);
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// Thresholds reach the XML dialect as the monitor's channel limits: a minimum and a maximum per
// range, with the range as the message; an "@" range has no such form. The line dialects show no
// limits.
TEST(XmlLimitsTest, EveryRangeForm) {
  struct TCase {
    std::string Options;
    std::vector<std::string> Limits;  // the lines between the unit and the value
  } const cases[] = {
      {"warn=10",
       {"<LimitMode>1</LimitMode>", "<LimitMinWarning>0</LimitMinWarning>",
        "<LimitMaxWarning>10</LimitMaxWarning>", "<LimitWarningMsg>warn=10</LimitWarningMsg>"}},
      {"crit=10:",
       {"<LimitMode>1</LimitMode>", "<LimitMinError>10</LimitMinError>",
        "<LimitErrorMsg>crit=10:</LimitErrorMsg>"}},
      {"warn=~:10",
       {"<LimitMode>1</LimitMode>", "<LimitMaxWarning>10</LimitMaxWarning>",
        "<LimitWarningMsg>warn=~:10</LimitWarningMsg>"}},
      {"warn=10:20 crit=-5.5:30",
       {"<LimitMode>1</LimitMode>", "<LimitMinWarning>10</LimitMinWarning>",
        "<LimitMaxWarning>20</LimitMaxWarning>", "<LimitWarningMsg>warn=10:20</LimitWarningMsg>",
        "<LimitMinError>-5.5</LimitMinError>", "<LimitMaxError>30</LimitMaxError>",
        "<LimitErrorMsg>crit=-5.5:30</LimitErrorMsg>"}},
      {"warn=@10:20", {}},
      {"warn=@10:20 crit=50",
       {"<LimitMode>1</LimitMode>", "<LimitMinError>0</LimitMinError>",
        "<LimitMaxError>50</LimitMaxError>", "<LimitErrorMsg>crit=50</LimitErrorMsg>"}},
      {"warn=high", {}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    testing::TFakePlatform os;
    TRunContext ctx;
    ctx.Os = &os;
    TChannel channel;
    channel.Name = "MW10: Level";
    channel.Unit = "cm";
    channel.Value = "42";
    channel.Limits = ThresholdsOfWords(c.Options);
    EmitChannel(ctx, channel);
    std::vector<std::string> lines = {"", "<Result><Channel>MW10: Level</Channel>",
                                      "<Unit>Custom</Unit>", "<CustomUnit>cm</CustomUnit>"};
    lines.insert(lines.end(), c.Limits.begin(), c.Limits.end());
    lines.push_back("<Value>42</Value></Result>");
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    EXPECT_EQ(os.Stdout, expected) << c.Options;
    testing::TFakePlatform context_os;
    TRunContext context;
    context.Os = &context_os;
    context.Dialect = dlContext;
    EmitChannel(context, channel);
    EXPECT_EQ(context_os.Stdout, "ConText.MW10__Level 42, <MW10: Level (cm)>\r\n") << c.Options;
  }
}

}  // namespace
}  // namespace kelvarn
