// The sensor program: one process is one scan.
#include <cstdio>
#include <exception>

#include "platform/platform.h"
#include "run/exporter_launch.h"
#include "run/program_info.h"
#include "run/sensor.h"

int main(int argc, char** argv) {
  // First of all: it makes sure descriptors 0, 1 and 2 are open before anything opens a file.
  auto os = kelvarn::CreateSystemPlatform(argc, argv);
  // The exporter serves scans over HTTP until it is stopped; each scan is this program again.
  if (kelvarn::IsServeCommand(os->Argument(1))) return kelvarn::StartExporter(argc, argv);
  int exit_code = 0;
  try {
    // A person asking for help or the version gets text, and no document and no trace.
#ifdef _WIN32
    constexpr const char* kLineEnd = "\r\n";
#else
    constexpr const char* kLineEnd = "\n";
#endif
    if (auto info = kelvarn::ProgramInfo(os->Argument(1), kLineEnd)) {
      os->WriteStdout(*info);
      os->FlushStdout();
      return 0;
    }
    // The dialect's writer says what the exit code of an orderly end is: 0 where the monitor reads
    // the document alone, the state where it reads the exit code.
    const kelvarn::TResult<int, kelvarn::TAbnormalEnd> run = kelvarn::RunSensor(*os);
    if (!run) {
      // The dialect has written what its monitor must see; the document so far goes out too.
      try {
        os->FlushStdout();
      } catch (const kelvarn::TOutputFailure&) {
      }
      std::fprintf(stderr, "Kelvarn: the run ended abnormally: %s\n", run.Text().c_str());
      return run.Kind().ExitCode;
    }
    exit_code = *run;
    os->FlushStdout();
  } catch (const kelvarn::TOutputFailure& failure) {
    // The monitor can no longer receive a document; say why where a person may see it.
    std::fprintf(stderr, "Kelvarn: %s\n", failure.what());
    return 1;
  } catch (const std::exception& failure) {
    // No orderly end: the document so far still goes out, and the exit code says the run failed.
    try {
      os->FlushStdout();
    } catch (const kelvarn::TOutputFailure&) {
    }
    std::fprintf(stderr, "Kelvarn: the run ended abnormally: %s\n", failure.what());
    return 1;
  }
  return exit_code;
}
