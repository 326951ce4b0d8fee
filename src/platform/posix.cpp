// The operating-system services on Linux and other POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/platform.h"
#include "platform/system_platform.h"

namespace kelvarn {
namespace {

// Points each of descriptors 0, 1 and 2 that is closed at /dev/null: open() hands out the lowest
// free number, so the trace file would otherwise become standard output. Returns true when
// standard output was among them.
bool OpenClosedStandardDescriptors() {
  bool stdout_closed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
    // The lower descriptors are open by now, so this one gets the number `fd`.
    int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return stdout_closed;
}

// Writes all bytes to descriptor 1.
TStatus WriteAllToStdout(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Failure(written < 0 ? std::strerror(errno) : "nothing written");
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

class TPosixWriter : public TTextWriter {
 public:
  explicit TPosixWriter(std::FILE* file) : file_(file) {}
  ~TPosixWriter() override { Close(); }
  bool WriteLine(std::string_view line) override {
    if (file_ == nullptr) return false;
    return std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
           std::fwrite("\r\n", 1, 2, file_) == 2;
  }
  bool Close() override {
    if (file_ == nullptr) return true;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

class TPosixPlatform : public TSystemPlatform {
 public:
  TPosixPlatform(int argc, char** argv)
      : TSystemPlatform(argc, argv, OpenClosedStandardDescriptors(), WriteAllToStdout) {
    // A reader of standard output that goes away must give a failed write that main reports,
    // not a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
  }

  std::string CurrentDir() override {
    std::string dir(4096, '\0');
    while (getcwd(dir.data(), dir.size()) == nullptr) {
      if (errno != ERANGE) return std::string();
      dir.resize(dir.size() * 2);
    }
    dir.resize(dir.find('\0'));
    return dir;
  }

  bool FileExists(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }

  bool DirectoryExists(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  TReadResult ReadLines(const std::string& path, std::vector<std::string>* lines) override {
    if (!FileExists(path)) return TReadResult::Missing;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return TReadResult::Unreadable;
    std::string bytes;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return TReadResult::Unreadable;
    SplitLines(bytes, lines);
    return TReadResult::Ok;
  }

  TReadResult ReadStdinLines(std::vector<std::string>* lines) override {
    std::string bytes;
    char chunk[65536];
    while (true) {
      const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        return TReadResult::Unreadable;
      }
      bytes.append(chunk, static_cast<size_t>(got));
    }
    SplitLines(bytes, lines);
    return TReadResult::Ok;
  }

  TResult<std::unique_ptr<TTextWriter>> CreateTextFile(const std::string& path) override {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return Failure(std::strerror(errno));
    return std::unique_ptr<TTextWriter>(std::make_unique<TPosixWriter>(file));
  }

  std::string FileProblem(const std::string& path) override {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
      return errno == ENOENT || errno == ENOTDIR ? std::string() : std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    // Opened and closed at once: a regular file does not block its opener.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return std::string();
  }

  std::string PathFile() override {
    // Lets a test or an installation without write access to /etc name another path file.
    const char* override_path = std::getenv("KELVARN_PATH_FILE");
    return override_path != nullptr && *override_path != '\0' ? override_path
                                                              : std::string(kDefaultPathFile);
  }

  TClockTime LocalTime() override {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return TClockTime{local.tm_hour, local.tm_min, local.tm_sec};
  }

  void DispatchMessages() override {}

 private:
  void SleepMilliseconds(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

}  // namespace

std::unique_ptr<TPlatform> CreateSystemPlatform(int argc, char** argv) {
  return std::make_unique<TPosixPlatform>(argc, argv);
}

}  // namespace kelvarn
