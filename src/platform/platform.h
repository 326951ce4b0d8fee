#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// The operating-system services the sensor needs, behind one narrow seam so that start-up and
// output can be tested against an in-memory fake (see tests/fake_platform.h).
namespace kelvarn {

// Path conventions of the build. Windows is the reference: backslashes, the path file on drive C,
// and an install root recognised by its drive colon. On Linux the separator is "/", the path file
// lives in /etc and an install root must be absolute.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparator = "\\";
inline constexpr std::string_view kDefaultPathFile = "C:\\Prtg_Path.Txt";
#else
inline constexpr std::string_view kPathSeparator = "/";
inline constexpr std::string_view kDefaultPathFile = "/etc/Prtg_Path.Txt";
#endif

// The environment variables the sensor reads once, at start-up:
// the sensor directory a check command names (it starts the sensor from anywhere);
inline constexpr const char* kSensorDirVariable = "KELVARN_SENSOR_DIR";
// "1": one read per entry instead of packed reads (for diagnosis);
inline constexpr const char* kSingleReadsVariable = "KELVARN_SINGLE_READS";
// a dialect word that overrides the dialect record (the exporter's scans: "Prometheus");
inline constexpr const char* kDialectVariable = "KELVARN_DIALECT";
// a time budget below the 40 s, in milliseconds (the exporter's scans, cut to the scrape timeout).
inline constexpr const char* kRunBudgetVariable = "KELVARN_RUN_BUDGET_MS";
// "1": the profile's bytes come on standard input, not from the profile's file (the exporter's
// scans: the exporter opens the profile once, checks the file it opened, and hands its bytes on,
// so that no file swapped in after the check is ever read). The profile keeps its path in every
// message.
inline constexpr const char* kProfileStdinVariable = "KELVARN_PROFILE_STDIN";

// Splits the bytes of a text file into lines ending with LF or CR LF; the break is not part of the
// line; a last line without a break still counts; no bytes give no lines.
void SplitLines(std::string_view bytes, std::vector<std::string>* lines);

// True when an install root read from the path file names a place the search can start from.
bool IsValidInstallRoot(std::string_view root);

// Outcome of reading a whole text file.
enum class TReadResult { Ok, Missing, Unreadable };

// Local wall-clock time of day.
struct TClockTime {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// Thrown when standard output cannot be written. Only main catches it: it ends the process with a
// non-zero exit code, since the monitor can no longer receive a document.
class TOutputFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text file open for writing; every line is written followed by CR LF.
class TTextWriter {
 public:
  virtual ~TTextWriter() = default;
  // Returns false when the line could not be written.
  virtual bool WriteLine(std::string_view line) = 0;
  // Flushes and closes; later writes fail. Returns false when the data could not be stored.
  virtual bool Close() = 0;
};

class TPlatform {
 public:
  virtual ~TPlatform() = default;

  // The process's current directory, without a trailing separator unless it is a root.
  virtual std::string CurrentDir() = 0;
  // Command-line argument 1..n as the platform splits the command line; "" when absent.
  virtual std::string Argument(int position) = 0;
  // True only for an existing regular file; a directory does not count.
  virtual bool FileExists(const std::string& path) = 0;
  // True only for an existing directory.
  virtual bool DirectoryExists(const std::string& path) = 0;
  // Reads the lines of a text file. Lines end with LF or CR LF; the break is not part of the
  // line; a last line without a break still counts; an empty file has no lines.
  virtual TReadResult ReadLines(const std::string& path, std::vector<std::string>* lines) = 0;
  // Reads standard input to its end and splits it into lines as ReadLines does a file's.
  // Unreadable when a read fails; a closed or empty input gives no lines.
  virtual TReadResult ReadStdinLines(std::vector<std::string>* lines) = 0;
  // Creates (or replaces) a text file for writing. When it cannot be created, the failure's text
  // is the system's word for why ("Permission denied").
  virtual TResult<std::unique_ptr<TTextWriter>> CreateTextFile(const std::string& path) = 0;
  // Why a file cannot be read, in the system's words ("Permission denied"); empty when it can be
  // read and when it simply does not exist.
  virtual std::string FileProblem(const std::string& path) = 0;
  // Adds bytes to standard output, unchanged (binary mode, no newline translation). They are
  // gathered and written in few writes: when enough have gathered, on FlushStdout and before a
  // Pause. Throws TOutputFailure when a write fails, or when standard output was closed when the
  // process started.
  virtual void WriteStdout(std::string_view bytes) = 0;
  // Writes what standard output has gathered. Throws TOutputFailure when the write fails.
  virtual void FlushStdout() = 0;
  // Where the path file naming the install root is looked for.
  virtual std::string PathFile() = 0;
  // The value of an environment variable; nothing when it is not set (a variable set to the empty
  // text gives the empty text).
  virtual std::optional<std::string> Environment(const char* name);
  virtual TClockTime LocalTime() = 0;
  // A clock that only moves forward, for the time budget of a run.
  virtual std::chrono::steady_clock::time_point SteadyNow();
  // Flushes standard output (the monitor sees the document so far), then waits.
  virtual void Pause(int milliseconds) = 0;
  // Dispatches the thread's pending window messages; nothing to do off Windows.
  virtual void DispatchMessages() = 0;
};

// The real operating system of this build (posix.cpp or win32.cpp). Call it first thing: it
// points a standard input, output or error that the caller left closed at the null device, so
// that no file the run opens takes its place (the trace file would receive the document), and
// remembers a closed standard output, to which no document can be written.
std::unique_ptr<TPlatform> CreateSystemPlatform(int argc, char** argv);

}  // namespace kelvarn
