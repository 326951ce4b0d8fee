#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kelvarn::testing {

// An in-memory operating system: files by full path, captured standard output, a settable clock
// and recorded pauses. Paths are compared as given; no separator logic.
class TFakePlatform : public TPlatform {
 public:
  std::string Cwd = "C:\\Sensor";
  std::vector<std::string> Args;             // argument 1 is Args[0]
  std::map<std::string, std::string> Files;  // path -> raw bytes
  std::set<std::string> Unreadable;          // exist, but reading fails
  std::set<std::string> Uncreatable;         // creating fails ("Permission denied")
  // Files that exist but cannot be looked at or read, with the system's reason: FileExists is
  // false for them, as stat() fails.
  std::map<std::string, std::string> Problems;
  std::string PathFileName = "C:\\Prtg_Path.Txt";
  std::map<std::string, std::string> Env;  // the environment variables that are set
  std::optional<std::string> Stdin;        // standard input's bytes; nothing: reading it fails
  std::string Stdout;
  bool FailStdout = false;
  TClockTime Now{8, 5, 9};
  std::vector<int> Pauses;
  // The steady clock: it moves only when a test moves it, and by every pause.
  std::chrono::steady_clock::time_point Steady{};
  int Dispatches = 0;

  std::string CurrentDir() override { return Cwd; }
  std::string Argument(int position) override {
    return position >= 1 && static_cast<size_t>(position) <= Args.size() ? Args[position - 1] : "";
  }
  bool FileExists(const std::string& path) override {
    return Files.count(path) > 0 && Problems.count(path) == 0;
  }
  // The fake holds files only.
  bool DirectoryExists(const std::string&) override { return false; }
  std::string FileProblem(const std::string& path) override {
    auto it = Problems.find(path);
    if (it != Problems.end()) return it->second;
    return Unreadable.count(path) ? "Input/output error" : "";
  }
  TReadResult ReadLines(const std::string& path, std::vector<std::string>* lines) override {
    auto it = Files.find(path);
    if (it == Files.end()) return TReadResult::Missing;
    if (Unreadable.count(path)) return TReadResult::Unreadable;
    SplitLines(it->second, lines);
    return TReadResult::Ok;
  }
  TReadResult ReadStdinLines(std::vector<std::string>* lines) override {
    if (!Stdin) return TReadResult::Unreadable;
    SplitLines(*Stdin, lines);
    return TReadResult::Ok;
  }
  TResult<std::unique_ptr<TTextWriter>> CreateTextFile(const std::string& path) override {
    if (Uncreatable.count(path)) return Failure("Permission denied");
    Files[path].clear();
    return std::unique_ptr<TTextWriter>(std::make_unique<TWriter>(this, path));
  }
  // Bytes reach Stdout at once, so there is nothing to flush.
  void WriteStdout(std::string_view bytes) override {
    if (FailStdout) throw TOutputFailure("standard output closed");
    Stdout.append(bytes);
  }
  void FlushStdout() override {
    if (FailStdout) throw TOutputFailure("standard output closed");
  }
  std::string PathFile() override { return PathFileName; }
  std::optional<std::string> Environment(const char* name) override {
    auto it = Env.find(name);
    if (it == Env.end()) return std::nullopt;
    return it->second;
  }
  TClockTime LocalTime() override { return Now; }
  std::chrono::steady_clock::time_point SteadyNow() override { return Steady; }
  void Pause(int milliseconds) override {
    Pauses.push_back(milliseconds);
    Steady += std::chrono::milliseconds(milliseconds);
  }
  void DispatchMessages() override { ++Dispatches; }

 private:
  class TWriter : public TTextWriter {
   public:
    TWriter(TFakePlatform* os, std::string path) : os_(os), path_(std::move(path)) {}
    bool WriteLine(std::string_view line) override {
      if (closed_) return false;
      os_->Files[path_].append(line).append("\r\n");
      return true;
    }
    bool Close() override {
      closed_ = true;
      return true;
    }

   private:
    TFakePlatform* os_;
    std::string path_;
    bool closed_ = false;
  };
};

// The messages of a trace file's text, without their time stamps ("hh:mm:ss ").
inline std::vector<std::string> TraceMessages(const std::string& text) {
  std::vector<std::string> lines;
  SplitLines(text, &lines);
  for (std::string& line : lines) line.erase(0, 9);
  return lines;
}

}  // namespace kelvarn::testing
