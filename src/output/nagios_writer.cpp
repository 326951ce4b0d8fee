// The Nagios dialect: everything of the run is gathered, and the whole plugin output (status line,
// performance data, long text) is written when the run ends, with the state as the exit code.
#include "output/dialects.h"
#include "output/nagios_document.h"

namespace kelvarn {
namespace {

class TNagiosWriter : public TDocumentWriter {
 public:
  explicit TNagiosWriter(TPlatform& os) : os_(os) {}

  void Open() override {}
  void Channel(const TChannel& channel) override { result_.Channels.push_back(channel); }
  void ReadError(const std::string& message, const TParsedEntry* entry) override {
    result_.Errors.push_back(entry == nullptr ? message : entry->NamePart + " - " + message);
  }
  void FatalError(const std::string& message) override { result_.Errors.push_back(message); }
  void SetupError(const std::string& message, const std::string& with_cause) override {
    if (result_.SetupError.empty()) result_.SetupError = with_cause.empty() ? message : with_cause;
  }
  // The status line makes its own summary from what was gathered.
  void Summary(const std::string&) override {}
  void Close() override {}
  // A check command is not kept waiting; the monitor shows the reason as UNKNOWN.
  void TraceFileFailed(const std::string& path, const std::string& reason) override {
    if (result_.SetupError.empty()) result_.SetupError = TraceFileFailedText(path, reason);
  }

  int End(const TRunFacts& facts) override {
    result_.NothingRead = facts.NothingRead;
    const TNagiosDocument document = RenderNagios(result_, facts.Description);
    os_.WriteStdout(document.Text);
    return static_cast<int>(document.State);
  }

  // A plugin's last word is its state: a run that did not end in order cannot say more than
  // that nothing it read can be trusted.
  int Abandon(const std::string& reason) override {
    os_.WriteStdout("S7 UNKNOWN - The run ended abnormally: " + reason + "\n");
    return static_cast<int>(TPluginState::Unknown);
  }

  // The monitor waits for the process to end: no pause.

 private:
  TPlatform& os_;
  TPluginResult result_;
};

}  // namespace

std::unique_ptr<TDocumentWriter> MakeNagiosWriter(TPlatform& os) {
  return std::make_unique<TNagiosWriter>(os);
}

}  // namespace kelvarn
