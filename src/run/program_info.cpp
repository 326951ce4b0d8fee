#include "run/program_info.h"

#include <iterator>
#include <string>
#include <vector>

#include "output/dialects.h"
#include "run/startup.h"

namespace kelvarn {
namespace {

// The version line is the one the trace file starts with, without its "SNS" tag.
std::string VersionLine() {
  return std::string(kProgramName) + " Ver " + kVersion + " / " + kBuildDate;
}

// The help's lines are at most this long where the help wraps a text it makes.
constexpr size_t kHelpWidth = 90;

// The text wrapped at blanks into lines of at most kHelpWidth characters.
std::vector<std::string> Wrapped(const std::string& text) {
  std::vector<std::string> lines(1);
  size_t start = 0;
  while (start < text.size()) {
    const size_t blank = text.find(' ', start);
    const std::string word = text.substr(start, blank - start);
    start = blank == std::string::npos ? text.size() : blank + 1;
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > kHelpWidth) {
      lines.emplace_back();
    }
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  }
  return lines;
}

// The help's paragraph on the caller's settings, with the dialect words of the dialect table.
std::vector<std::string> CallerSettingsLines() {
  return Wrapped("KELVARN_DIALECT names the dialect instead of the dialect record (" +
                 DialectWordList() +
                 "); KELVARN_RUN_BUDGET_MS shortens the run's 40 s time budget.");
}

// The help before the caller's settings, and after them.
constexpr const char* kHelpHead[] = {
    "usage: kelvarn <profile> [keywords...]      e.g.  kelvarn Plant1.Prf Scan=All",
    "       kelvarn --serve [ADDRESS:]PORT [--web.config.file=FILE]   the Prometheus exporter",
    "                                                   (Linux)",
    "       kelvarn --help | --version",
    "",
    "Reads the controller the profile names and prints one channel per value in the monitor's",
    "dialect (the sensor directory's Kelvarn.Dialect). Up to four keywords follow the profile:",
    "  Scan=All          read every entry; Scan=Temp reads the entries whose line holds Temp;",
    "                    without Scan= nothing is read",
    "  \" Input,\" \" Output,\" \" Merkers,\" \" DBase,\" \" Counters,\" \" Timers,\"",
    "                    only inputs, outputs, flags, data blocks, counters or timers (the",
    "                    comma belongs to the keyword)",
    "  Profiler.Prf      write the trace file Profiler.Trc into the sensor directory",
    "  -h, --help        this text",
    "  -V, --version     the version",
    "",
    "KELVARN_SENSOR_DIR, when set, names the sensor directory (for check commands).",
};
constexpr const char* kHelpTail[] = {
    "",
    "--serve answers /probe?profile=NAME[&keywords=WORDS] with one scan of the profile NAME of",
    "the sensor directory in the Prometheus text format, /metrics with the exporter's own",
    "metrics, and / with a page naming the sensor directory; SIGTERM ends it after the scans in",
    "flight. It listens on 127.0.0.1:9952 unless told otherwise. Tracing (Profiler.Prf) cannot",
    "be asked for over HTTP. --web.config.file names a file in the Prometheus exporters' web",
    "configuration format for TLS and basic authentication.",
    "",
    "Exit status: 0 after every scan, errors included (they are in the document); 1 when the",
    "document cannot be written (standard output closed, or its reader gone). In the Nagios",
    "dialect the state: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.",
};

bool AsksForHelp(std::string_view argument) {
#ifdef _WIN32
  if (argument == "/?") return true;
#endif
  return argument == "--help" || argument == "-h";
}

}  // namespace

std::optional<std::string> ProgramInfo(std::string_view first_argument, std::string_view line_end) {
  std::string text;
  if (first_argument == "--version" || first_argument == "-V") {
    text = VersionLine();
    text += line_end;
  } else if (AsksForHelp(first_argument)) {
    text = VersionLine();
    text += line_end;
    std::vector<std::string> lines(std::begin(kHelpHead), std::end(kHelpHead));
    for (const std::string& line : CallerSettingsLines()) lines.push_back(line);
    lines.insert(lines.end(), std::begin(kHelpTail), std::end(kHelpTail));
    for (const std::string& line : lines) {
      text += line;
      text += line_end;
    }
  } else {
    return std::nullopt;
  }
  return text;
}

}  // namespace kelvarn
