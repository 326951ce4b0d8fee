#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/dialect.h"
#include "output/document_writer.h"
#include "platform/platform.h"

// The dialects, in one table: the word of the dialect record that names each, and the writer of
// its documents. A new dialect is its writer's file and one row here.
namespace kelvarn {

// The channels a Statistic document carries: the first 10 of a run; later ones are dropped.
inline constexpr int kStatisticChannels = 10;
// The most channels the monitor shows of one EXE/XML sensor.
inline constexpr int kMonitorChannels = 50;

// The dialect of a sensor directory named in the environment (KELVARN_SENSOR_DIR) that holds no
// usable dialect record: whoever names the directory so is a check command of the Nagios family,
// which shows the setup error as UNKNOWN.
inline constexpr TDialect kCheckCommandDialect = dlNagios;

struct TDialectInfo {
  TDialect Dialect;
  std::string_view Word;  // as the dialect record names it (compared without regard to case)
  std::unique_ptr<TDocumentWriter> (*MakeWriter)(TPlatform& os);
};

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
