#include "exporter/sensor_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/run_context.h"
#include "output/dialect_record.h"
#include "run/startup.h"

namespace kelvarn {
namespace {

// The system platform with standard output and pauses taken away: the sensor's start-up reports
// a directory it cannot find as a document, which the exporter does not want on its output.
class TQuietPlatform : public TPlatform {
 public:
  explicit TQuietPlatform(TPlatform& os) : os_(os) {}
  std::string CurrentDir() override { return os_.CurrentDir(); }
  std::string Argument(int) override { return {}; }
  bool FileExists(const std::string& path) override { return os_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return os_.DirectoryExists(path); }
  TReadResult ReadLines(const std::string& path, std::vector<std::string>* lines) override {
    return os_.ReadLines(path, lines);
  }
  TReadResult ReadStdinLines(std::vector<std::string>*) override { return TReadResult::Unreadable; }
  std::unique_ptr<TTextWriter> CreateTextFile(const std::string&, std::string*) override {
    return nullptr;
  }
  std::string FileProblem(const std::string& path) override { return os_.FileProblem(path); }
  void WriteStdout(std::string_view) override {}
  void FlushStdout() override {}
  std::string PathFile() override { return os_.PathFile(); }
  std::optional<std::string> Environment(const char* name) override {
    return os_.Environment(name);
  }
  TClockTime LocalTime() override { return os_.LocalTime(); }
  std::chrono::steady_clock::time_point SteadyNow() override { return os_.SteadyNow(); }
  void Pause(int) override {}
  void DispatchMessages() override {}

 private:
  TPlatform& os_;
};

}  // namespace

std::optional<std::string> ServedSensorDir(TPlatform& os, std::string* problem) {
  if (std::optional<std::string> named = os.Environment(kSensorDirVariable);
      named && !named->empty()) {
    while (named->size() > 1 && named->back() == '/') named->pop_back();
    struct stat info;
    const int error = stat(named->c_str(), &info) != 0 ? errno
                      : !S_ISDIR(info.st_mode)         ? ENOTDIR
                                                       : 0;
    if (error != 0) {
      *problem = "the sensor directory " + *named + " that " + kSensorDirVariable +
                 " names cannot be served: " + std::strerror(error);
      return std::nullopt;
    }
    return *named;
  }
  TQuietPlatform quiet(os);
  TRunContext ctx;
  ctx.Os = &quiet;
  ctx.StartDir = quiet.CurrentDir();
  if (!ResolveSensorDir(ctx)) {
    *problem = std::string("no sensor directory: set ") + kSensorDirVariable +
               ", or start the exporter in a directory that holds " + kDialectRecordName;
    return std::nullopt;
  }
  return ctx.SensorDir;
}

}  // namespace kelvarn
