#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The exporter's log, as operators read it: one line per event in logfmt
// (time=2024-05-01T08:05:09.123Z level=info msg="..." key=value ...), on standard error, where
// systemd's journal and container runtimes collect it. A line carries only the fields its caller
// names: never a request's headers, so never an Authorization header or a password.
namespace kelvarn {

struct TLogField {
  std::string Key;  // a word of the exporter's own (target, outcome, reason, ...)
  std::string Value;
};

// A value as logfmt writes it: bare when it is not empty and holds only printable ASCII other than
// the blank, '=', '"' and '\', and UTF-8 letters; else quoted, with '"' and '\' escaped by a
// backslash, LF, CR and TAB as \n, \r and \t, other control bytes and bytes that are not UTF-8 as
// \xNN, so that a line never breaks and always reads as UTF-8.
std::string LogfmtValue(std::string_view value);

// One line, with its line break: time (UTC, to the millisecond), level, msg, then `fields` in
// order.
std::string LogLine(std::chrono::system_clock::time_point time, std::string_view level,
                    std::string_view message, const std::vector<TLogField>& fields);

// Where finished lines go; called from many threads at once.
using TLogSink = std::function<void(const std::string& line)>;

// Writes each line to standard error with one write, so that lines of threads never interleave.
void WriteLogToStderr(const std::string& line);

class TLogger {
 public:
  explicit TLogger(TLogSink sink = WriteLogToStderr) : sink_(std::move(sink)) {}
  void Info(std::string_view message, const std::vector<TLogField>& fields = {}) const {
    Write("info", message, fields);
  }
  void Warn(std::string_view message, const std::vector<TLogField>& fields = {}) const {
    Write("warn", message, fields);
  }

 private:
  void Write(std::string_view level, std::string_view message,
             const std::vector<TLogField>& fields) const;
  TLogSink sink_;
};

}  // namespace kelvarn
