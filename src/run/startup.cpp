#include "run/startup.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "common/text.h"
#include "output/dialect_record.h"
#include "output/dialects.h"
#include "output/document.h"
#include "output/trace.h"
#include "profile/keywords.h"

namespace kelvarn {
namespace {

// The dialect of the run: the one found, unless the caller forced another.
void SetDialect(TRunContext& ctx, TDialect found) {
  ctx.Dialect = ctx.ForcedDialect.value_or(found);
}

// What the caller names in the environment besides the sensor directory: a dialect that overrides
// the dialect record, and a shorter time budget. False after a setup error.
bool ReadCallerSettings(TRunContext& ctx) {
  if (const auto budget = ctx.Os->Environment(kRunBudgetVariable)) {
    int32_t milliseconds = 0;
    if (ParseDecimal(*budget, &milliseconds) && milliseconds >= 0) {
      ctx.BudgetLimit = std::min(ctx.BudgetLimit, std::chrono::milliseconds(milliseconds));
    }
  }
  const auto word = ctx.Os->Environment(kDialectVariable);
  if (!word) return true;
  if (const TDialectInfo* forced = DialectOfWord(*word)) {
    ctx.ForcedDialect = forced->Dialect;
    ctx.Dialect = forced->Dialect;
    return true;
  }
  ReportSetupError(ctx, "Error 1005: " + std::string(kDialectVariable) + " names no dialect: '" +
                            *word + "' (use " + DialectWordList() + ")");
  return false;
}

// Where a monitor installation keeps its custom sensors, below the install root, in the order
// they are tried. Written with backslashes; other platforms swap in their separator.
constexpr std::array<const char*, 6> kCandidateDirs = {
    "PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Custom Sensors\\ExeXml",
    "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
};

std::string NativePath(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = kPathSeparator[0];
  }
  return path;
}

// Reads the install root from the path file. False after a setup error.
bool ReadInstallRoot(TRunContext& ctx, std::string* root) {
  const std::string path_file = ctx.Os->PathFile();
  std::vector<std::string> lines;
  switch (ctx.Os->ReadLines(path_file, &lines)) {
    case TReadResult::Missing:
      ReportSetupError(ctx, "Error 1002: File \"" + path_file + "\" not found");
      return false;
    case TReadResult::Unreadable:
      ReportSetupError(ctx, "Error 1002: File \"" + path_file + "\" cannot be read");
      return false;
    case TReadResult::Ok:
      break;
  }
  *root = lines.empty() ? ctx.StartDir : lines.back();
  if (!IsValidInstallRoot(*root)) {
    ReportSetupError(ctx, "Error 1003: Invalid Path within Prtg_Path.Txt found");
    return false;
  }
  if (root->back() != kPathSeparator[0]) root->append(kPathSeparator);
  return true;
}

// The sensor directory named in the environment: its dialect record decides as in the current
// directory, but nothing else is searched. A caller that names the directory this way is a check
// command of the Nagios family, so a directory that is no installation is reported in the Nagios
// dialect, where that caller sees it as UNKNOWN.
bool UseNamedSensorDir(TRunContext& ctx, std::string dir) {
  if (dir.empty()) {
    // Set but empty (a check command whose directory argument was left out): no directory, and
    // certainly not the root or the current one.
    SetDialect(ctx, kCheckCommandDialect);
    ReportSetupError(ctx, "Error 1004: Invalid Starting-Path - " + std::string(kSensorDirVariable) +
                              " is empty, so it names no " + "directory that holds a " +
                              kDialectRecordName);
    return false;
  }
  if (dir.size() > 1 && dir.back() == kPathSeparator[0]) dir.pop_back();
  const TInstallation install = InspectInstallation(*ctx.Os, dir);
  if (install.Kind == TInstallKind::Installed) {
    ctx.SensorDir = dir;
    SetDialect(ctx, install.Dialect);
    return true;
  }
  SetDialect(ctx, kCheckCommandDialect);
  ctx.SensorDir.clear();
  const std::string named =
      "Error 1004: Invalid Starting-Path - " + std::string(kSensorDirVariable) + " names " + dir;
  if (install.Kind == TInstallKind::None) {
    // A record the monitoring user may not see is no missing record: say why it cannot be read.
    const std::string problem = ctx.Os->FileProblem(install.RecordPath);
    ReportSetupError(ctx, named + ", which holds no " + kDialectRecordName,
                     problem.empty()
                         ? ""
                         : named + ", whose " + kDialectRecordName + " cannot be read: " + problem);
  } else {
    ReportSetupError(ctx, DialectRecordError(install), DialectRecordError(install, *ctx.Os));
  }
  return false;
}

}  // namespace

std::string JoinParams(TPlatform& os) {
  std::vector<std::string> arguments;
  for (int position = 1; position <= kParamArguments; ++position) {
    arguments.push_back(os.Argument(position));
  }
  return JoinArguments(arguments);
}

bool ResolveSensorDir(TRunContext& ctx) {
  if (const auto named = ctx.Os->Environment(kSensorDirVariable)) {
    return UseNamedSensorDir(ctx, *named);
  }
  TInstallation here = InspectInstallation(*ctx.Os, ctx.StartDir);
  if (here.Kind == TInstallKind::Installed) {
    ctx.SensorDir = ctx.StartDir;
    SetDialect(ctx, here.Dialect);
    return true;
  }
  SetDialect(ctx, dlXml);
  ctx.SensorDir.clear();
  if (here.Kind != TInstallKind::None) {
    ReportSetupError(ctx, DialectRecordError(here));
    return false;
  }

  std::string root;
  if (!ReadInstallRoot(ctx, &root)) return false;
  for (const char* subdir : kCandidateDirs) {
    std::string candidate = root + NativePath(subdir);
    TInstallation install = InspectInstallation(*ctx.Os, candidate);
    if (install.Kind == TInstallKind::BadRecord || install.Kind == TInstallKind::Unreadable) {
      ReportSetupError(ctx, DialectRecordError(install));
      return false;
    }
    if (install.Kind == TInstallKind::Installed && install.Dialect == dlXml) {
      ctx.SensorDir = candidate;
      return true;
    }
  }
  ReportSetupError(ctx, "Error 1004: Invalid Starting-Path - ");
  return false;
}

bool ReadKeywords(TRunContext& ctx) {
  const TKeywords keywords = ParseKeywords(ctx.Params);
  ctx.AreaFilter = keywords.AreaFilter;
  ctx.ScanFilter = keywords.ScanFilter;
  return keywords.Trace;
}

bool StartUp(TRunContext& ctx) {
  TPlatform& os = *ctx.Os;
  ctx.StartDir = os.CurrentDir();
  ctx.TraceOn = false;
  ctx.ErrorSeen = false;
  ctx.ConnType = 1;
  ctx.AreaFilter.clear();
  ctx.ProgramName = kProgramName;
  ctx.Version = kVersion;
  ctx.BuildDate = kBuildDate;
  ctx.Params = JoinParams(os);

  if (!ReadCallerSettings(ctx)) return false;
  if (!ResolveSensorDir(ctx)) return false;

  // Argument 1 is taken as given, blanks and all: it names the file.
  ctx.ProfilePath = ctx.SensorDir + std::string(kPathSeparator) + os.Argument(1);
  ctx.IpText.clear();
  ctx.RackText.clear();
  ctx.SlotText.clear();
  // The exporter hands over the bytes of the profile it opened and checked; the path is not
  // looked at again, so that a file put in its place since is never read.
  ctx.ProfileFromStdin = os.Environment(kProfileStdinVariable) == "1";
  if (!ctx.ProfileFromStdin && !os.FileExists(ctx.ProfilePath)) {
    ReportSetupError(ctx, "Error 1006: Profile " + ctx.ProfilePath + " missing...",
                     ProfileProblemText(ctx));
    return false;
  }

  ctx.SingleReads = os.Environment(kSingleReadsVariable) == "1";
  bool trace_asked = ReadKeywords(ctx);
  if (!trace_asked) return true;
  if (const TStatus opened = OpenTraceFile(ctx); !opened) {
    ReportTraceFileFailed(ctx, TraceFilePath(ctx.SensorDir), opened.Text());
    return false;
  }
  return true;
}

std::string ProfileProblemText(TRunContext& ctx) {
  // Standard input has no file whose state could explain it.
  if (ctx.ProfileFromStdin) return std::string();
  const std::string problem = ctx.Os->FileProblem(ctx.ProfilePath);
  if (problem.empty()) return std::string();
  return "Error 1006: Profile " + ctx.ProfilePath + " cannot be read: " + problem;
}

}  // namespace kelvarn
