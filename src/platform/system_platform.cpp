#include "platform/system_platform.h"

#include <utility>

namespace kelvarn {

TSystemPlatform::TSystemPlatform(int argc, char** argv, bool stdout_closed,
                                 TOutputBuffer::TWrite write_stdout)
    : argc_(argc),
      argv_(argv),
      stdout_closed_(stdout_closed),
      write_stdout_(std::move(write_stdout)),
      stdout_([this](std::string_view bytes) -> TStatus {
        if (stdout_closed_) return Failure("it was closed when the program started");
        return write_stdout_(bytes);
      }) {}

std::string TSystemPlatform::Argument(int position) {
  return position >= 1 && position < argc_ ? std::string(argv_[position]) : std::string();
}

void TSystemPlatform::WriteStdout(std::string_view bytes) { stdout_.Append(bytes); }

void TSystemPlatform::FlushStdout() { stdout_.Flush(); }

void TSystemPlatform::Pause(int milliseconds) {
  FlushStdout();
  if (milliseconds > 0) SleepMilliseconds(milliseconds);
}

}  // namespace kelvarn
