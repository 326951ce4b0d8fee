#include "output/dialects.h"

#include "common/text.h"

namespace kelvarn {
namespace {

const TDialectInfo kDialects[] = {
    {dlXml, "Xml", MakeXmlWriter},
    {dlStatistic, "Statistic", MakeStatisticWriter},
    {dlContext, "ConText", MakeContextWriter},
    {dlNagios, "Nagios", MakeNagiosWriter},
    {dlPrometheus, "Prometheus", MakePrometheusWriter},
};

}  // namespace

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
