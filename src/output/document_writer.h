#pragma once

#include <string>

#include "values/channel.h"
#include "values/parsed_entry.h"

// The result document of one dialect: every dialect is one writer behind this interface, and the
// run talks to the interface alone (through output/document.h). The run's calls come in the
// order the document is built: either SetupError (and the run ends), or Open, then any mix of
// Channel and ReadError, then Summary (when no error was reported) and Close, or FatalError;
// End last, on every road.
namespace kelvarn {

// What a writer may need of the whole run when it ends.
struct TRunFacts {
  std::string Description;  // the profile's description
  double Seconds = 0;       // how long the run took
  // Why the run read no entry (no Scan= keyword, a filter that matched none, ...); empty when it
  // had entries to read.
  std::string NothingRead;
};

// "Trace-File failed: <path> cannot be created: <reason>", for the dialects that name the cause.
inline std::string TraceFileFailedText(const std::string& path, const std::string& reason) {
  return "Trace-File failed: " + path + " cannot be created" +
         (reason.empty() ? "" : ": " + reason);
}

class TDocumentWriter {
 public:
  virtual ~TDocumentWriter() = default;

  virtual void Open() = 0;
  virtual void Channel(const TChannel& channel) = 0;
  // An error inside the open document: of the entry `entry`, or of the connection (nullptr).
  virtual void ReadError(const std::string& message, const TParsedEntry* entry) = 0;
  // An error that ends the run at once.
  virtual void FatalError(const std::string& message) = 0;
  // An error before the document is opened; the run ends. `with_cause`, when not empty, says the
  // same with the path and the system's reason: the dialects of monitors that show it to an
  // administrator write it instead (the PRTG dialects keep the message).
  virtual void SetupError(const std::string& message, const std::string& with_cause) = 0;
  // The closing text of a run without errors.
  virtual void Summary(const std::string& text) = 0;
  virtual void Close() = 0;
  // The trace file asked for could not be created (`reason`: the system's word for why); the run
  // ends.
  virtual void TraceFileFailed(const std::string& path, const std::string& reason) = 0;
  // Writes what the writer gathered, if anything; returns the exit code of the process.
  virtual int End(const TRunFacts& facts) = 0;
  // The run ended abnormally (an exception: memory ran out) for `reason`: writes what the
  // dialect's monitor must see then, if anything, and returns the exit code of the process.
  virtual int Abandon(const std::string& reason) = 0;
};

}  // namespace kelvarn
