#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "output/dialects.h"
#include "output/exposition.h"
#include "support/fake_platform.h"
#include "support/promtool_verdict.h"

namespace kelvarn {
namespace {

TChannel PromChannel(const std::string& address, const std::string& name, const std::string& unit,
                     const std::string& number) {
  TChannel channel;
  channel.Address = address;
  channel.Name = name;
  channel.Unit = unit;
  channel.Number = number;
  channel.Reading = SignedValue(number.empty() ? 0 : std::stoll(number));
  return channel;
}

// The whole exposition of a run, written when the run ends: families in a fixed order, each with
// its HELP and TYPE lines, label values escaped and in UTF-8, each series once.
TEST(PrometheusWriterTest, TheExpositionOfARun) {
  testing::TFakePlatform os;
  os.Args = {"Plant \"1\".Prf"};
  auto writer = MakePrometheusWriter(os);
  writer->Open();
  TChannel speed = PromChannel("MW10", "MW10: Speed", "rpm", "300");
  speed.Limits = ThresholdsOfWords("warn=~:200 crit=~:400");
  writer->Channel(speed);
  writer->Channel(speed);  // an entry line written twice: one series
  // Profile text in the machine's code page (Latin-1 \xB0) and a backslash.
  writer->Channel(PromChannel("DB1.DBW2", "DB1.DBW2: T\\in",
                              "\xB0"
                              "C",
                              "-4"));
  TParsedEntry gone;
  gone.Address = "MW20";
  gone.ChannelName = "MW20: Gone";
  writer->ReadError("MW-Read: SPS CPU : Address out of range", &gone);
  writer->Summary("(SPS) x");
  writer->Close();
  EXPECT_EQ(os.Stdout, "");  // nothing before the end
  TRunFacts facts;
  facts.Seconds = 0.25;
  EXPECT_EQ(writer->End(facts), 0);
  const std::string p = "profile=\"Plant \\\"1\\\".Prf\"";
  EXPECT_EQ(
      os.Stdout,
      GaugeHeader("kelvarn_up", kUpHelp) + "kelvarn_up{" + p + "} 1\n" +
          GaugeHeader("kelvarn_value", "The value of an entry's channel, in full precision.") +
          "kelvarn_value{" + p +
          ",address=\"MW10\",channel=\"MW10: Speed\",unit=\"rpm\"} 300\n"
          "kelvarn_value{" +
          p +
          ",address=\"DB1.DBW2\",channel=\"DB1.DBW2: T\\\\in\",unit=\"\xC2\xB0"
          "C\"} -4\n" +
          GaugeHeader("kelvarn_read_ok",
                      "Whether an entry was read and gave a value (1) or not (0).") +
          "kelvarn_read_ok{" + p +
          ",address=\"MW10\",channel=\"MW10: Speed\"} 1\n"
          "kelvarn_read_ok{" +
          p +
          ",address=\"DB1.DBW2\",channel=\"DB1.DBW2: T\\\\in\"} 1\n"
          "kelvarn_read_ok{" +
          p + ",address=\"MW20\",channel=\"MW20: Gone\"} 0\n" +
          GaugeHeader("kelvarn_read_error_info",
                      "Why an entry gave no value, in the error label.") +
          "kelvarn_read_error_info{" + p +
          ",address=\"MW20\",channel=\"MW20: Gone\",error=\"MW-Read: SPS CPU : Address out "
          "of range\"} 1\n" +
          GaugeHeader("kelvarn_threshold_state",
                      "What an entry's thresholds say of its value: 0 OK, 1 warn, 2 crit.") +
          "kelvarn_threshold_state{" + p + ",address=\"MW10\",channel=\"MW10: Speed\"} 1\n" +
          GaugeHeader("kelvarn_scan_duration_seconds", "How long the scan took.") +
          "kelvarn_scan_duration_seconds{" + p + "} 0.250\n");
}

// The first series (metric name and labels) that an exposition holds twice, or "". Prometheus keeps
// one sample of such a pair and drops the other; promtool check metrics (2.42) lets it pass.
std::string SeriesTwice(const std::string& exposition) {
  std::set<std::string> series;
  for (size_t at = 0; at < exposition.size();) {
    size_t end = exposition.find('\n', at);
    if (end == std::string::npos) end = exposition.size();
    const std::string line = exposition.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const std::string name_and_labels = line.substr(0, line.rfind(' '));
    if (!series.insert(name_and_labels).second) return name_and_labels;
  }
  return "";
}

// Entries of one address and channel name but of different lines (another type word, another
// scaling, another unit) are each a series of their own: the first keeps its labels, a later one
// gets its line as the label "entry" in all its series. Lines alike stay one series. No series
// stands twice, and Prometheus reads every such exposition.
TEST(PrometheusWriterTest, EntriesOfOneAddressAndNameStayApart) {
  struct TEntry {
    std::string Line;
    std::string Unit;
    std::string Number;  // empty: a read error
  };
  struct TCase {
    const char* What;
    std::vector<TEntry> Entries;
    std::vector<std::string> Lines;  // of the exposition, each exactly once
    size_t Series;                   // of kelvarn_read_ok: one per entry, lines alike one
  } const cases[] = {
      {"Int and Signed",
       {{"MW10: T;C;Int", "C", "65535"}, {"MW10: T;C;Signed", "C", "-1"}},
       {"kelvarn_value{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",unit=\"C\"} 65535",
        "kelvarn_value{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",entry=\"MW10: "
        "T;C;Signed\",unit=\"C\"} -1",
        "kelvarn_read_ok{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\"} 1",
        "kelvarn_read_ok{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",entry=\"MW10: "
        "T;C;Signed\"} 1"},
       2},
      {"scaled and not, then the scaled line again",
       {{"MW10: T;C", "C", "300"},
        {"MW10: T;C;Int factor=0.1", "C", "30"},
        {"MW10: T;C;Int factor=0.1", "C", "30"}},
       {"kelvarn_value{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",unit=\"C\"} 300",
        "kelvarn_value{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",entry=\"MW10: "
        "T;C;Int factor=0.1\",unit=\"C\"} 30"},
       2},
      // Apart by their units already, but not in the families without a unit.
      {"another unit",
       {{"MW10: T;C", "C", "300"}, {"MW10: T;F", "F", "300"}},
       {"kelvarn_value{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",unit=\"C\"} 300",
        "kelvarn_value{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",entry=\"MW10: "
        "T;F\",unit=\"F\"} 300",
        "kelvarn_read_ok{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",entry=\"MW10: "
        "T;F\"} 1"},
       2},
      {"one read, one failed",
       {{"MW10: T;C", "C", "300"}, {"MW10: T;C;Real", "C", ""}},
       {"kelvarn_read_ok{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\"} 1",
        "kelvarn_read_ok{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",entry=\"MW10: "
        "T;C;Real\"} 0",
        "kelvarn_read_error_info{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: "
        "T\",entry=\"MW10: T;C;Real\",error=\"MW-Read: Real needs a double word\"} 1"},
       2},
      {"the same line twice",
       {{"MW10: T;C", "C", "300"}, {"MW10: T;C", "C", "300"}},
       {"kelvarn_value{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\",unit=\"C\"} 300",
        "kelvarn_read_ok{profile=\"P.Prf\",address=\"MW10\",channel=\"MW10: T\"} 1"},
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    testing::TFakePlatform os;
    os.Args = {"P.Prf"};
    auto writer = MakePrometheusWriter(os);
    for (const TEntry& e : c.Entries) {
      if (e.Number.empty()) {
        TParsedEntry failed;
        failed.OriginalText = e.Line;
        failed.Address = "MW10";
        failed.ChannelName = "MW10: T";
        writer->ReadError("MW-Read: Real needs a double word", &failed);
        continue;
      }
      TChannel channel = PromChannel("MW10", "MW10: T", e.Unit, e.Number);
      channel.OriginalText = e.Line;
      writer->Channel(channel);
    }
    writer->End(TRunFacts());
    for (const std::string& line : c.Lines) {
      const size_t at = os.Stdout.find(line + "\n");
      EXPECT_NE(at, std::string::npos) << line << "\n" << os.Stdout;
      EXPECT_EQ(os.Stdout.find(line + "\n", at + 1), std::string::npos) << line;
    }
    size_t read_ok = 0;
    for (size_t at = os.Stdout.find("\nkelvarn_read_ok{"); at != std::string::npos;
         at = os.Stdout.find("\nkelvarn_read_ok{", at + 1)) {
      ++read_ok;
    }
    EXPECT_EQ(read_ok, c.Series) << os.Stdout;
    EXPECT_EQ(SeriesTwice(os.Stdout), "") << os.Stdout;
    if (HavePromtool()) EXPECT_EQ(PromtoolVerdict(os.Stdout), "") << os.Stdout;
  }
}

// A value that is no number is the format's NaN, an infinity its +Inf or -Inf: a Real's, an
// LReal's and a scaled value's alike.
TEST(PrometheusWriterTest, NoNumberIsNaNOrAnInfinity) {
  struct TCase {
    TValue Reading;
    const char* Sample;
  } const cases[] = {
      {SingleValue(0x7F800000), "+Inf"},
      {SingleValue(0xFF800000), "-Inf"},
      {SingleValue(0x7FC00000), "NaN"},
      {DoubleValue(std::numeric_limits<double>::infinity()), "+Inf"},
      {DoubleValue(-std::numeric_limits<double>::infinity()), "-Inf"},
      {DoubleValue(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {NotANumberValue(), "NaN"},
  };
  for (const TCase& c : cases) {
    testing::TFakePlatform os;
    os.Args = {"P.Prf"};
    auto writer = MakePrometheusWriter(os);
    TChannel channel = PromChannel("MD4", "MD4: Flow", "", "");
    channel.Reading = c.Reading;
    writer->Channel(channel);
    writer->End(TRunFacts{});
    EXPECT_NE(os.Stdout.find("kelvarn_value{profile=\"P.Prf\",address=\"MD4\",channel=\"MD4: "
                             "Flow\",unit=\"\"} " +
                             std::string(c.Sample) + "\n"),
              std::string::npos)
        << c.Sample << "\n"
        << os.Stdout;
  }
}

// A text is read, but is no number: it has no value sample, and its thresholds, which cannot judge
// it, claim no state.
TEST(PrometheusWriterTest, ATextHasNoValueNorThresholdState) {
  testing::TFakePlatform os;
  os.Args = {"P.Prf"};
  auto writer = MakePrometheusWriter(os);
  TChannel tag = PromChannel("DB1.DBB0", "DB1.DBB0: Tag", "", "");
  tag.Reading = TextValue("ab");
  tag.Limits = ThresholdsOfWords("warn=1 crit=2");
  writer->Channel(tag);
  writer->End(TRunFacts());
  EXPECT_NE(os.Stdout.find("kelvarn_read_ok{profile=\"P.Prf\",address=\"DB1.DBB0\",channel=\"DB1."
                           "DBB0: Tag\"} 1\n"),
            std::string::npos)
      << os.Stdout;
  EXPECT_EQ(os.Stdout.find("kelvarn_value"), std::string::npos) << os.Stdout;
  EXPECT_EQ(os.Stdout.find("kelvarn_threshold_state"), std::string::npos) << os.Stdout;
}

// A scan that reaches no controller, or ends early: up 0 with the first reason, no entries.
TEST(PrometheusWriterTest, FailuresAreUpZeroWithTheirReason) {
  struct TCase {
    const char* Why;
    void (*Steps)(TDocumentWriter&);
    std::string Error;
  } const cases[] = {
      {"connection",
       [](TDocumentWriter& w) {
         w.Open();
         w.ReadError("Unit Connection: SPS TCP : Connection refused", nullptr);
         w.Close();
       },
       "Unit Connection: SPS TCP : Connection refused"},
      {"setup",
       [](TDocumentWriter& w) { w.SetupError("Error 1006: Profile /s/a.prf missing...", ""); },
       "Error 1006: Profile /s/a.prf missing..."},
      {"fatal",
       [](TDocumentWriter& w) {
         w.Open();
         w.FatalError("Error 1008: SPS Date/Time failed...");
       },
       "Error 1008: SPS Date/Time failed..."},
  };
  for (const TCase& c : cases) {
    testing::TFakePlatform os;
    os.Args = {"a.prf"};
    auto writer = MakePrometheusWriter(os);
    c.Steps(*writer);
    EXPECT_EQ(writer->End(TRunFacts()), 0) << c.Why;
    EXPECT_TRUE(os.Stdout.starts_with(FailedScanExposition("a.prf", c.Error))) << os.Stdout;
  }
  // The exporter's scans end without the PRTG dialects' pause.
  EXPECT_FALSE(DialectInfo(dlPrometheus).PausesAtEnd);
}

}  // namespace
}  // namespace kelvarn
