// prfcheck: explains a profile line by line as the sensor reads it, and with --connect reads every
// entry once from the controller. For the person who writes a profile, before the sensor is added
// to the monitor.
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "output/dialect_record.h"
#include "platform/platform.h"
#include "prfcheck/connect_check.h"
#include "prfcheck/profile_check.h"
#include "values/value_type.h"

namespace {

constexpr char kUsage[] =
    "usage: prfcheck PROFILE [KEYWORDS...] [--connect]\n"
    "       e.g. prfcheck Plant1.Prf Scan=All   or   prfcheck Plant1.Prf \" DBase,\" Scan=Temp\n"
    "\n"
    "Reads the profile as the sensor reads it and shows the header values and entries the sensor\n"
    "will use, the lines it ignores and why, and the channels a scan gives.\n"
    "  KEYWORDS    the keywords of the monitor's parameter line after the profile name (up to\n"
    "              four, as the sensor reads them: Scan=..., \" Input,\" \" Output,\" \" "
    "Merkers,\"\n"
    "              \" DBase,\", Profiler.Prf): shows exactly the channels that line gives, in\n"
    "              the order the sensor shows them, and warns when it reads nothing\n"
    "  --connect   also connect to the controller as the sensor does and read every entry once\n"
    "              (with KEYWORDS, the entries of that line)\n"
    "\n"
    "The forms it explains, as the sensor reads them:\n"
    "  addresses   EBn EWn EDn, the same with A and M, DBx.DBBn DBx.DBWn DBx.DBDn (a byte 0..255,\n"
    "              a word 0..65535, a double word), bits EXn.b AXn.b MXn.b DBx.DBXn.b (0 or 1),\n"
    "              counters Zn or Cn (the count 0..999) and timers Tn (the S5TIME in seconds) of\n"
    "              an S7-300/400, n 0..65535; keywords \" Counters,\" and \" Timers,\"\n"
    "  type words  after a ';', last in the line or followed by a blank:\n"
    "                {old_words};\n"
    "              as the first word after the second ';' (they win over those; bytes from\n"
    "              the address's first byte whatever its width letter, n 1..254 and 254\n"
    "              without [n]; times in seconds, dates as their age in seconds against the\n"
    "              controller clock; a text shows only in the Nagios dialect):\n"
    "{field_words}"
    "\n"
    "Exit status: 0 nothing found, 1 something found (or an entry failed), 2 the profile cannot\n"
    "be read or the arguments are wrong.\n";

constexpr int kNothingFound = 0;
constexpr int kFound = 1;
constexpr int kUsageError = 2;

// Writes through the platform, which also knows a standard output that was closed when the
// program started (and was pointed at the null device); false when the text went nowhere.
bool Print(kelvarn::TPlatform& os, const std::string& text) {
#ifdef _WIN32
  // Lines end with CR LF on Windows, as a console and an editor there expect.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
#else
  const std::string& out = text;
#endif
  try {
    os.WriteStdout(out);
    os.FlushStdout();
    return true;
  } catch (const kelvarn::TOutputFailure&) {
    return false;
  }
}

// Why a profile path that is no readable file was not read, in words that are true of it, with
// the system's reason where it gives one.
std::string WhyNotRead(kelvarn::TPlatform& os, const std::string& path, kelvarn::TReadResult read) {
  const std::string problem = os.FileProblem(path);
  if (read == kelvarn::TReadResult::Unreadable ||
      (!problem.empty() && problem != "not a regular file")) {
    return problem.empty() ? "cannot be read" : "cannot be read: " + problem;
  }
  // The platform's own calls tell, as they do for the sensor: the standard library's file-system
  // layer ended the checker without a word on 32-bit Windows (under Wine) for a directory.
  if (os.DirectoryExists(path)) return "is a directory, not a file";
  if (problem.empty()) return "does not exist";
  return "is not a regular file (a FIFO, a socket or a device)";
}

// The file name of a profile path: what the monitor passes as the sensor's first argument.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of(std::string(kelvarn::kPathSeparator) + "/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory of a profile path, where the sensor directory's dialect record would lie.
std::string DirectoryOf(kelvarn::TPlatform& os, const std::string& path) {
  const size_t slash = path.find_last_of(std::string(kelvarn::kPathSeparator) + "/");
  if (slash == std::string::npos) return os.CurrentDir();
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::optional<kelvarn::TDialect> InstalledDialect(kelvarn::TPlatform& os, const std::string& dir) {
  const kelvarn::TInstallation install = kelvarn::InspectInstallation(os, dir);
  if (install.Kind != kelvarn::TInstallKind::Installed) return std::nullopt;
  return install.Dialect;
}

// Reads and checks the profile (and with `connect` reads its entries) and prints the report;
// `keywords` are those of the parameter line after the profile's name.
int CheckAndReport(kelvarn::TPlatform& os, const std::string& profile,
                   const std::vector<std::string>& keywords, bool connect) {
  std::vector<std::string> lines;
  const kelvarn::TReadResult read = os.ReadLines(profile, &lines);
  if (read != kelvarn::TReadResult::Ok) {
    std::fprintf(stderr, "prfcheck: the profile %s %s\n", profile.c_str(),
                 WhyNotRead(os, profile, read).c_str());
    return kUsageError;
  }

  // A parameter line as the monitor passes it: the profile's file name, then the keywords.
  std::optional<std::vector<std::string>> arguments;
  if (!keywords.empty()) {
    arguments.emplace(1, FileNameOf(profile));
    arguments->insert(arguments->end(), keywords.begin(), keywords.end());
  }
  kelvarn::TProfileCheck check = kelvarn::CheckProfile(
      std::move(lines), InstalledDialect(os, DirectoryOf(os, profile)), std::move(arguments));
  bool found = !check.Findings.empty();
  bool written = Print(os, kelvarn::FormatReport(check, profile));
  if (connect) {
    written = Print(os, "\nController\n") && written;
    const kelvarn::TConnectCheck result = kelvarn::ConnectAndRead(check, os);
    written = Print(os, result.Report) && written;
    found = found || result.Failed;
  }
  if (!written) {
    std::fprintf(stderr, "prfcheck: the report could not be written\n");
    return kUsageError;
  }
  return found ? kFound : kNothingFound;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: it makes sure descriptors 0, 1 and 2 are open before anything opens a file.
  auto os = kelvarn::CreateSystemPlatform(argc, argv);
  std::string profile;
  std::vector<std::string> keywords;
  bool connect = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::string usage = kUsage;
      // The words of old from the table of value types, as the sensor knows them.
      usage.replace(usage.find("{old_words}"), 11,
                    kelvarn::TypeWordList(", ", " or ", kelvarn::TWordPlace::AfterSemicolon));
      usage.replace(usage.find("{field_words}"), 13, kelvarn::TypeFieldHelp("                "));
      return Print(*os, usage) ? kNothingFound : kUsageError;
    }
    if (arg == "--connect") {
      connect = true;
    } else if (arg.starts_with("--")) {
      std::fprintf(stderr, "prfcheck: unexpected argument %s (see --help)\n", argv[i]);
      return kUsageError;
    } else if (profile.empty()) {
      profile = argv[i];
    } else {
      keywords.push_back(argv[i]);
    }
  }
  if (profile.empty()) {
    std::fprintf(stderr, "prfcheck: no profile given (see --help)\n");
    return kUsageError;
  }
  try {
    return CheckAndReport(*os, profile, keywords, connect);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "prfcheck: the profile %s is too large for memory\n", profile.c_str());
  } catch (const std::length_error&) {
    std::fprintf(stderr, "prfcheck: the profile %s is too large for memory\n", profile.c_str());
  }
  return kUsageError;
}
