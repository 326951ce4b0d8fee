#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/dialect.h"
#include "output/document_writer.h"
#include "platform/platform.h"

// The dialects, in one table: a row holds all a dialect is beyond its writer's documents (the word
// of the dialect record that names it, its writer, what it shows of a text, whether the run
// pauses at its end, what becomes of thresholds, the bound of a scan its monitor keeps to). The
// run, prfcheck, the help and the tests ask the row. A new dialect is its writer's file and one
// row here.
namespace kelvarn {

// The channels a Statistic document carries: the first 10 of a run; later ones are dropped.
inline constexpr int kStatisticChannels = 10;

// The dialect of a sensor directory named in the environment (KELVARN_SENSOR_DIR) that holds no
// usable dialect record: whoever names the directory so is a check command of the Nagios family,
// which shows the setup error as UNKNOWN.
inline constexpr TDialect kCheckCommandDialect = dlNagios;

// What a text entry (a String, which has no number) becomes in a dialect's documents.
enum class TTextShown {
  LeftOut,  // nothing: the monitor reads numbers only, so the run reads the entry and leaves it out
  Beside,   // something beside the channels, not a channel (a long-text line, a read state)
  Channel,  // a channel of its own
};

// What a dialect makes of an entry's warn= and crit= ranges.
enum class TThresholdUse {
  Ignored,        // nothing
  ChannelLimits,  // the monitor's channel limits, which it takes when it creates a channel
  Judged,         // the run judges each value and tells the state
};

// What prfcheck measures a scan by against what the dialect's monitor keeps of one.
enum class TScanMeasure { None, Channels, OutputBytes };

// The most of a scan the dialect's monitor keeps (or the dialect carries), as prfcheck checks a
// profile against it.
struct TScanBound {
  TScanMeasure Measure = TScanMeasure::None;
  int Most = 0;  // channels or bytes
  // Who keeps to the bound, as prfcheck's finding says it, "#" standing for Most: "the monitor
  // shows at most # channels of one EXE/XML sensor".
  std::string_view Said = {};
  // What the finding tells to spread the entries over: "sensors of the device".
  std::string_view SplitOver = {};
};

struct TDialectInfo {
  TDialect Dialect = dlXml;
  std::string_view Word = {};  // as the dialect record names it (compared without regard to case)
  std::unique_ptr<TDocumentWriter> (*MakeWriter)(TPlatform& os) = nullptr;
  TTextShown Texts = TTextShown::LeftOut;
  // Whether an untraced run pauses before it ends, so that the monitor reads the document first.
  bool PausesAtEnd = false;
  TThresholdUse Thresholds = TThresholdUse::Ignored;
  TScanBound Bound = {};
};

// Every dialect, in the order messages list them.
std::span<const TDialectInfo> Dialects();

// The dialect a word names (trimmed, any letter case); nullptr for no dialect.
const TDialectInfo* DialectOfWord(std::string_view word);
const TDialectInfo& DialectInfo(TDialect dialect);

// The words of every dialect, "Xml, Statistic, ConText, Nagios or Prometheus", for messages.
std::string DialectWordList();

// The writers, each in its own file.
std::unique_ptr<TDocumentWriter> MakeXmlWriter(TPlatform& os);
std::unique_ptr<TDocumentWriter> MakeStatisticWriter(TPlatform& os);
std::unique_ptr<TDocumentWriter> MakeContextWriter(TPlatform& os);
std::unique_ptr<TDocumentWriter> MakeNagiosWriter(TPlatform& os);
std::unique_ptr<TDocumentWriter> MakePrometheusWriter(TPlatform& os);

}  // namespace kelvarn
