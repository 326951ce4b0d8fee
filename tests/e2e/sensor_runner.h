#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Runs the built sensor as a child process, as the monitor does, and captures what it writes.
// The same tests run the native Linux program and, under Wine, the 32-bit Windows build:
//   KELVARN_SENSOR_CMD  command prefix that starts the sensor (default: the native program),
//                       e.g. "wine /build/bin/Kelvarn.exe"
//   KELVARN_PRFCHECK_CMD  the same for the profile checker, e.g. "wine /build/bin/Prfcheck.exe"
//   KELVARN_S7READ_CMD  the same for the probe, e.g. "wine /build/bin/s7read.exe"
//   KELVARN_TARGET      "windows" when that command runs the Windows build
//   WINEPREFIX          the Wine prefix whose drive C holds the path file
namespace kelvarn::e2e {

struct TRunResult {
  std::string Stdout;
  std::string Stderr;
  int ExitCode = -1;
  bool TimedOut = false;
  double Seconds = 0;
};

// What the sensor's standard output is connected to.
enum class TStdout {
  Pipe,        // a pipe the runner reads to the end (Stdout)
  Closed,      // descriptor 1 closed before the sensor starts
  ReaderGone,  // a pipe whose reading end is closed before the sensor writes
};

class TSensorRunner {
 public:
  // The runner of the sensor the environment describes.
  static const TSensorRunner& Get();
  // The runner of the profile checker the environment describes.
  static const TSensorRunner& Prfcheck();
  // The runner of the probe s7read the environment describes.
  static const TSensorRunner& S7read();

  bool Windows() const { return windows_; }
  // The path separator the sensor uses.
  std::string Sep() const { return windows_ ? "\\" : "/"; }
  // A Linux path as the sensor sees it (Wine maps the Linux root to drive Z).
  std::string SensorPath(const std::string& linux_path) const;
  // Where the test writes the path file, and the name the sensor gives it in messages.
  std::string PathFileLocation() const { return path_file_location_; }
  std::string PathFileName() const { return windows_ ? "C:\\Prtg_Path.Txt" : path_file_location_; }

  // Environment variables set for one run, as name and value.
  using TEnvironment = std::vector<std::pair<std::string, std::string>>;

  // Starts the sensor in `cwd` with `args` and `environment`, its standard output connected as
  // `out`; kills it after `timeout_seconds`. Standard error is always captured. A non-zero
  // `address_space_mb` limits the process's address space (native programs only), so that a
  // large enough input runs it out of memory.
  TRunResult Run(const std::string& cwd, const std::vector<std::string>& args,
                 int timeout_seconds = 60, const TEnvironment& environment = {},
                 TStdout out = TStdout::Pipe, int address_space_mb = 0) const;

 private:
  // `command_variable` names the environment variable of the command prefix; `native_program`
  // is the program run without it.
  TSensorRunner(const char* command_variable, const char* native_program);
  bool windows_ = false;
  std::vector<std::string> command_;
  std::string path_file_location_;
};

// A fresh directory below /tmp, removed with everything in it on destruction.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Writes `content` to `relative` below the directory, creating folders on the way.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

// True when the tests run the programs of a build whose memory checks reserve far more address
// space than the programs use (AddressSanitizer), so that no address-space limit can be set.
bool AddressSpaceReserved();

// A file of `bytes` zero bytes and no line break that takes no room on disk (a sparse file).
void WriteSparseFile(const std::string& path, int64_t bytes);

// The whole content of a file, or "<missing>".
std::string ReadFileBytes(const std::string& path);

}  // namespace kelvarn::e2e
