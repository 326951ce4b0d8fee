#include "common/dialect_record.h"

#include <vector>

#include "common/text.h"

namespace kelvarn {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

TInstallation InspectInstallation(TPlatform& os, const std::string& dir) {
  TInstallation install;
  install.RecordPath = dir + std::string(kPathSeparator) + kDialectRecordName;
  if (!os.FileExists(install.RecordPath)) return install;

  std::vector<std::string> lines;
  if (os.ReadLines(install.RecordPath, &lines) != TReadResult::Ok) {
    install.Kind = TInstallKind::Unreadable;
    return install;
  }
  std::string word = lines.empty() ? std::string() : Lower(Trim(lines.front()));
  install.Kind = TInstallKind::Installed;
  if (word.empty() || word == "xml") {
    install.Dialect = dlXml;
  } else if (word == "statistic") {
    install.Dialect = dlStatistic;
  } else if (word == "context") {
    install.Dialect = dlContext;
  } else if (word == "nagios") {
    install.Dialect = dlNagios;
  } else {
    install.Kind = TInstallKind::BadRecord;
  }
  return install;
}

std::string DialectRecordError(const TInstallation& install) {
  if (install.Kind == TInstallKind::Unreadable) {
    return "Error 1005: Dialect record " + install.RecordPath + " cannot be read...";
  }
  return "Error 1005: Dialect record " + install.RecordPath +
         " invalid - first line must be Xml, Statistic, ConText or Nagios";
}

}  // namespace kelvarn
