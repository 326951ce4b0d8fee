#pragma once

#include <string>

#include "common/dialect.h"
#include "platform/platform.h"

// The dialect record: the file Kelvarn.Dialect that marks a directory as an installation of the
// sensor and names the dialect the monitor of that installation reads. Its first line, trimmed and
// compared without regard to case, is the word of a dialect (output/dialects.h); an empty file
// means Xml.
namespace kelvarn {

inline constexpr const char* kDialectRecordName = "Kelvarn.Dialect";

enum class TInstallKind {
  None,        // no dialect record: not an installation
  Installed,   // a record naming a known dialect
  BadRecord,   // a record that names no known dialect
  Unreadable,  // a record that exists but cannot be read
};

struct TInstallation {
  TInstallKind Kind = TInstallKind::None;
  TDialect Dialect = dlXml;
  std::string RecordPath;  // the record's full path, for messages
};

// Looks for the dialect record in `dir` and reads it.
TInstallation InspectInstallation(TPlatform& os, const std::string& dir);

// The setup error for a record that is broken (BadRecord or Unreadable).
std::string DialectRecordError(const TInstallation& install);
// The same with the system's reason for a record that cannot be read, for the dialects that show
// it; empty where there is nothing to add.
std::string DialectRecordError(const TInstallation& install, TPlatform& os);

}  // namespace kelvarn
