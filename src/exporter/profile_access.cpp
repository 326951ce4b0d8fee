#include "exporter/profile_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "common/profile.h"
#include "common/run_context.h"
#include "common/text.h"
#include "output/dialect_record.h"
#include "platform/platform.h"
#include "profile/read_profile.h"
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
  TResult<std::unique_ptr<TTextWriter>> CreateTextFile(const std::string&) override {
    return Failure("the exporter writes no file while it looks for its sensor directory");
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

// A descriptor closed when it goes out of scope.
struct TOpenFile {
  int Fd = -1;
  ~TOpenFile() {
    if (Fd >= 0) close(Fd);
  }
};

using TProfileRead = TResult<std::string, TProfileFault>;

TFailure<TProfileFault> CannotRead(const std::string& name, int error) {
  return Failure(TProfileFault::Unreadable,
                 "the profile " + name + " cannot be read: " + std::strerror(error));
}

TFailure<TProfileFault> NotRegular(const std::string& name) {
  return Failure(TProfileFault::Refused,
                 name +
                     " is no regular file of the sensor directory (a link, directory or device is "
                     "never read)");
}

// The open file judged as it is: a regular file with one name, within the bound.
TResult<void, TProfileFault> Checked(const std::string& name, const struct stat& info,
                                     std::size_t max_bytes) {
  if (!S_ISREG(info.st_mode)) return NotRegular(name);
  if (info.st_nlink != 1) {
    return Failure(TProfileFault::Refused,
                   name + " has " + std::to_string(info.st_nlink) +
                       " names (hard links): a profile has one, in the sensor directory, since "
                       "another name may stand outside it");
  }
  if (static_cast<unsigned long long>(info.st_size) > max_bytes) {
    return Failure(TProfileFault::TooLarge,
                   "the profile " + name + " is " + std::to_string(info.st_size) +
                       " bytes long, more than the " + std::to_string(max_bytes) +
                       " a profile may have; it was not read");
  }
  return {};
}

}  // namespace

TResult<std::string> ServedSensorDir(TPlatform& os) {
  if (std::optional<std::string> named = os.Environment(kSensorDirVariable);
      named && !named->empty()) {
    while (named->size() > 1 && named->back() == '/') named->pop_back();
    struct stat info;
    const int error = stat(named->c_str(), &info) != 0 ? errno
                      : !S_ISDIR(info.st_mode)         ? ENOTDIR
                                                       : 0;
    if (error != 0) {
      return Failure("the sensor directory " + *named + " that " + kSensorDirVariable +
                     " names cannot be served: " + std::strerror(error));
    }
    return *named;
  }
  TQuietPlatform quiet(os);
  TRunContext ctx;
  ctx.Os = &quiet;
  ctx.StartDir = quiet.CurrentDir();
  if (!ResolveSensorDir(ctx)) {
    return Failure(std::string("no sensor directory: set ") + kSensorDirVariable +
                   ", or start the exporter in a directory that holds " + kDialectRecordName);
  }
  return ctx.SensorDir;
}

TProfileRead ReadProfileFile(const std::string& sensor_dir, const std::string& name,
                             std::size_t max_bytes) {
  const TOpenFile dir{open(sensor_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (dir.Fd < 0) {
    return Failure(TProfileFault::DirUnreadable, "the sensor directory " + sensor_dir +
                                                     " cannot be read: " + std::strerror(errno));
  }
  // A first look, so that a device or pipe is never opened (opening one can rewind a tape or
  // wait for a writer); what decides is the look at the file opened below.
  struct stat info;
  if (fstatat(dir.Fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return Failure(TProfileFault::Missing, "no profile " + name + " in the sensor directory");
    }
    return CannotRead(name, errno);
  }
  if (!S_ISREG(info.st_mode)) return NotRegular(name);
  // O_NOFOLLOW: a link swapped in since the look fails the open; O_NONBLOCK: a pipe swapped in
  // does not hold the probe.
  const TOpenFile file{
      openat(dir.Fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.Fd < 0) {
    if (errno == ELOOP) return NotRegular(name);
    if (errno == ENOENT) {
      return Failure(TProfileFault::Missing, "no profile " + name + " in the sensor directory");
    }
    return CannotRead(name, errno);
  }
  if (fstat(file.Fd, &info) != 0) return CannotRead(name, errno);
  if (const auto checked = Checked(name, info, max_bytes); !checked) return checked.Failed();
  // The link count of the open file alone proves nothing: a hard link to a file outside, opened
  // here and then replaced in the directory, leaves that file with its one outside name. So the
  // name must still lead to the file opened, and that file have that one name, at one moment:
  // then it is a file of the sensor directory.
  struct stat named;
  if (fstatat(dir.Fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != info.st_dev || named.st_ino != info.st_ino) {
    return Failure(TProfileFault::Unreadable,
                   "the profile " + name + " was replaced while it was opened; it was not read");
  }
  if (const auto checked = Checked(name, named, max_bytes); !checked) return checked.Failed();
  // Read to the end, but never past the bound: the file may have grown since fstat.
  std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t have = 0;
  while (true) {
    if (have == bytes.size()) {
      if (have > max_bytes) {
        return Failure(TProfileFault::TooLarge, "the profile " + name + " grew past the " +
                                                    std::to_string(max_bytes) +
                                                    " bytes a profile may have while it was read");
      }
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    const ssize_t got = read(file.Fd, bytes.data() + have, bytes.size() - have);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return CannotRead(name, errno);
    }
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

std::string ProfileAddress(const std::string& bytes) {
  std::vector<std::string> lines;
  SplitLines(bytes, &lines);
  // The profile record holds the whole entry table: off the probe thread's stack.
  const auto profile = std::make_unique<TProfile>();
  ReadProfileLines(lines, "", "", profile.get());
  return Trim(profile->IpText);
}

}  // namespace kelvarn
