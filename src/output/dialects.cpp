#include "output/dialects.h"

#include "common/text.h"

namespace kelvarn {
namespace {

// The PRTG dialects pause at the end of a run, so that the monitor reads the whole document
// before the process is gone; the Nagios family and Prometheus read until the process ends.
const TDialectInfo kDialects[] = {
    {.Dialect = dlXml,
     .Word = "Xml",
     .MakeWriter = MakeXmlWriter,
     .Texts = TTextShown::LeftOut,
     .PausesAtEnd = true,
     .Thresholds = TThresholdUse::ChannelLimits,
     .Bound = {.Measure = TScanMeasure::Channels,
               .Most = 50,
               .Said = "the monitor shows at most # channels of one EXE/XML sensor",
               .SplitOver = "sensors of the device"}},
    {.Dialect = dlStatistic,
     .Word = "Statistic",
     .MakeWriter = MakeStatisticWriter,
     .Texts = TTextShown::LeftOut,
     .PausesAtEnd = true,
     .Thresholds = TThresholdUse::Ignored,
     .Bound = {.Measure = TScanMeasure::Channels,
               .Most = kStatisticChannels,
               .Said = "the Statistic dialect carries only the first #",
               .SplitOver = "sensors of the device"}},
    {.Dialect = dlContext,
     .Word = "ConText",
     .MakeWriter = MakeContextWriter,
     .Texts = TTextShown::LeftOut,
     .PausesAtEnd = true,
     .Thresholds = TThresholdUse::Ignored},
    // A text is a long-text line; Nagios 4 keeps 8192 bytes of a check's output.
    {.Dialect = dlNagios,
     .Word = "Nagios",
     .MakeWriter = MakeNagiosWriter,
     .Texts = TTextShown::Beside,
     .PausesAtEnd = false,
     .Thresholds = TThresholdUse::Judged,
     .Bound = {.Measure = TScanMeasure::OutputBytes,
               .Most = 8192,
               .Said = "Nagios 4 keeps # and cuts the rest, long text included",
               .SplitOver = "services"}},
    // A text is read (its read state), without a value sample.
    {.Dialect = dlPrometheus,
     .Word = "Prometheus",
     .MakeWriter = MakePrometheusWriter,
     .Texts = TTextShown::Beside,
     .PausesAtEnd = false,
     .Thresholds = TThresholdUse::Judged},
};

}  // namespace

std::span<const TDialectInfo> Dialects() { return kDialects; }

const TDialectInfo* DialectOfWord(std::string_view word) {
  const std::string trimmed = Trim(word);
  for (const TDialectInfo& info : kDialects) {
    if (EqualsIgnoringCase(trimmed, info.Word)) return &info;
  }
  return nullptr;
}

const TDialectInfo& DialectInfo(TDialect dialect) {
  for (const TDialectInfo& info : kDialects) {
    if (info.Dialect == dialect) return info;
  }
  return kDialects[0];
}

std::string DialectWordList() {
  std::string list;
  const size_t count = std::size(kDialects);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += kDialects[i].Word;
  }
  return list;
}

}  // namespace kelvarn
