#pragma once

#include <string>
#include <string_view>

#include "platform/output_buffer.h"
#include "platform/platform.h"

// What the operating systems' platforms (posix.cpp, win32.cpp) have in common: the command line
// as the C runtime split it, standard output gathered into few checked writes, and the pause.
namespace kelvarn {

class TSystemPlatform : public TPlatform {
 public:
  std::string Argument(int position) override;
  void WriteStdout(std::string_view bytes) override;
  void FlushStdout() override;
  void Pause(int milliseconds) override;

 protected:
  // `stdout_closed`: standard output was closed when the process started, so that every write
  // to it fails. `write_stdout` writes all of its bytes to standard output, or fails with why
  // not.
  TSystemPlatform(int argc, char** argv, bool stdout_closed, TOutputBuffer::TWrite write_stdout);

  // Waits `milliseconds` (more than 0) in the system's own way.
  virtual void SleepMilliseconds(int milliseconds) = 0;

 private:
  int argc_;
  char** argv_;
  bool stdout_closed_;
  TOutputBuffer::TWrite write_stdout_;
  TOutputBuffer stdout_;
};

}  // namespace kelvarn
