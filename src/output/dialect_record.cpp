#include "output/dialect_record.h"

#include <vector>

#include "common/text.h"
#include "output/dialects.h"

namespace kelvarn {

TInstallation InspectInstallation(TPlatform& os, const std::string& dir) {
  TInstallation install;
  install.RecordPath = dir + std::string(kPathSeparator) + kDialectRecordName;
  if (!os.FileExists(install.RecordPath)) return install;

  std::vector<std::string> lines;
  if (os.ReadLines(install.RecordPath, &lines) != TReadResult::Ok) {
    install.Kind = TInstallKind::Unreadable;
    return install;
  }
  const std::string word = lines.empty() ? std::string() : Trim(lines.front());
  install.Kind = TInstallKind::Installed;
  if (word.empty()) return install;  // an empty record means Xml
  if (const TDialectInfo* named = DialectOfWord(word)) {
    install.Dialect = named->Dialect;
  } else {
    install.Kind = TInstallKind::BadRecord;
  }
  return install;
}

std::string DialectRecordError(const TInstallation& install, TPlatform& os) {
  if (install.Kind != TInstallKind::Unreadable) return std::string();
  const std::string problem = os.FileProblem(install.RecordPath);
  if (problem.empty()) return std::string();
  return "Error 1005: Dialect record " + install.RecordPath + " cannot be read: " + problem;
}

std::string DialectRecordError(const TInstallation& install) {
  if (install.Kind == TInstallKind::Unreadable) {
    return "Error 1005: Dialect record " + install.RecordPath + " cannot be read...";
  }
  return "Error 1005: Dialect record " + install.RecordPath + " invalid - first line must be " +
         DialectWordList();
}

}  // namespace kelvarn
