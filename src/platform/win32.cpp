// The operating-system services on Windows, through the ANSI functions of the Win32 API: texts
// are byte strings in the system's ANSI code page and pass through unconverted.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/system_platform.h"

namespace kelvarn {
namespace {

// WriteFile takes a DWORD count; larger pieces are written in steps.
constexpr size_t kMaxWriteChunk = 1 << 20;

// Writes all of `bytes` to `handle`, in as many WriteFile calls as it takes.
bool WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(bytes.size() < kMaxWriteChunk ? bytes.size() : kMaxWriteChunk);
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// The system's text of an error code, without its line break ("Access is denied.").
std::string ErrorText(DWORD error) {
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message.empty() ? "error " + std::to_string(error) : message;
}

std::string LastErrorText() { return ErrorText(GetLastError()); }

// True when `handle` is no open handle: never given, or closed by the process that started us.
bool IsClosedHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  SetLastError(NO_ERROR);
  return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE;
}

// Points each standard handle that is closed at the NUL device, so that a handle the run opens
// later (the trace file) can never be taken for it. Returns true when standard output was among
// them.
bool OpenClosedStandardHandles() {
  bool stdout_closed = false;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (!IsClosedHandle(GetStdHandle(which))) continue;
    if (which == STD_OUTPUT_HANDLE) stdout_closed = true;
    const DWORD access = which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    HANDLE null = CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  }
  return stdout_closed;
}

TStatus WriteAllToStdout(std::string_view bytes) {
  // WriteFile on the raw handle passes the bytes unchanged: no LF to CR LF translation as the
  // C runtime's text mode would do.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && WriteAll(out, bytes)) return {};
  return Failure("system error " + std::to_string(GetLastError()));
}

class TWin32Writer : public TTextWriter {
 public:
  explicit TWin32Writer(HANDLE file) : file_(file) {}
  ~TWin32Writer() override { Close(); }
  bool WriteLine(std::string_view line) override {
    if (file_ == INVALID_HANDLE_VALUE) return false;
    // One write per line, so that a line is never torn apart from its break.
    std::string record(line);
    record += "\r\n";
    return WriteAll(file_, record);
  }
  bool Close() override {
    if (file_ == INVALID_HANDLE_VALUE) return true;
    bool ok = CloseHandle(file_) != 0;
    file_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE file_;
};

class TWin32Platform : public TSystemPlatform {
 public:
  TWin32Platform(int argc, char** argv)
      : TSystemPlatform(argc, argv, OpenClosedStandardHandles(), WriteAllToStdout) {}

  std::string CurrentDir() override {
    // The first call tells the size the directory needs, including the terminating NUL.
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    while (needed > 0) {
      std::string dir(needed, '\0');
      DWORD length = GetCurrentDirectoryA(needed, dir.data());
      if (length == 0) break;
      if (length < needed) {
        dir.resize(length);
        return dir;
      }
      needed = length;  // the directory changed and grew in between; try again
    }
    return std::string();
  }

  bool FileExists(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool DirectoryExists(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  TReadResult ReadLines(const std::string& path, std::vector<std::string>* lines) override {
    if (!FileExists(path)) return TReadResult::Missing;
    // Others may hold the file open for writing (an editor, the monitor's own tools).
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TReadResult::Unreadable;
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    bool ok;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0) {
      bytes.append(chunk, got);
    }
    CloseHandle(file);
    if (!ok) return TReadResult::Unreadable;
    SplitLines(bytes, lines);
    return TReadResult::Ok;
  }

  TReadResult ReadStdinLines(std::vector<std::string>* lines) override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string bytes;
    char chunk[65536];
    while (true) {
      DWORD got = 0;
      if (ReadFile(input, chunk, sizeof chunk, &got, nullptr) == 0) {
        // A pipe whose writer has closed it ends so: that is its end, no failure.
        if (GetLastError() == ERROR_BROKEN_PIPE) break;
        return TReadResult::Unreadable;
      }
      if (got == 0) break;
      bytes.append(chunk, got);
    }
    SplitLines(bytes, lines);
    return TReadResult::Ok;
  }

  TResult<std::unique_ptr<TTextWriter>> CreateTextFile(const std::string& path) override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failure(LastErrorText());
    return std::unique_ptr<TTextWriter>(std::make_unique<TWin32Writer>(file));
  }

  std::string FileProblem(const std::string& path) override {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::string()
                                                                            : ErrorText(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "not a regular file";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastErrorText();
    CloseHandle(file);
    return std::string();
  }

  std::string PathFile() override { return std::string(kDefaultPathFile); }

  TClockTime LocalTime() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return TClockTime{now.wHour, now.wMinute, now.wSecond};
  }

  void DispatchMessages() override {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

 private:
  void SleepMilliseconds(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }
};

}  // namespace

std::unique_ptr<TPlatform> CreateSystemPlatform(int argc, char** argv) {
  return std::make_unique<TWin32Platform>(argc, argv);
}

}  // namespace kelvarn
