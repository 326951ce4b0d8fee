// The operating-system services on Linux and other POSIX systems.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/platform.h"

namespace kelvarn {
namespace {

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

class TPosixPlatform : public TPlatform {
 public:
  TPosixPlatform(int argc, char** argv) : argc_(argc), argv_(argv) {}

  std::string CurrentDir() override {
    std::string dir(4096, '\0');
    while (getcwd(dir.data(), dir.size()) == nullptr) {
      if (errno != ERANGE) return std::string();
      dir.resize(dir.size() * 2);
    }
    dir.resize(dir.find('\0'));
    return dir;
  }

  std::string Argument(int position) override {
    return position >= 1 && position < argc_ ? std::string(argv_[position]) : std::string();
  }

  bool FileExists(const std::string& path) override {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

  std::unique_ptr<TTextWriter> CreateTextFile(const std::string& path) override {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return nullptr;
    return std::make_unique<TPosixWriter>(file);
  }

  void WriteStdout(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) throw TOutputFailure("cannot write to standard output");
      bytes.remove_prefix(static_cast<size_t>(written));
    }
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

  void Pause(int milliseconds) override {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  void DispatchMessages() override {}

 private:
  int argc_;
  char** argv_;
};

}  // namespace

std::unique_ptr<TPlatform> CreateSystemPlatform(int argc, char** argv) {
  return std::make_unique<TPosixPlatform>(argc, argv);
}

}  // namespace kelvarn
