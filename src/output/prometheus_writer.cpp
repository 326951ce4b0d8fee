// The Prometheus dialect: the text exposition format (version 0.0.4), as Prometheus scrapes it
// through the exporter and node_exporter's textfile collector reads it. Every sample of a metric
// stands with its family, so the whole document is gathered and written when the run ends.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "output/dialects.h"
#include "output/exposition.h"

namespace kelvarn {
namespace {

// A label value: profile text made printable and UTF-8, then escaped.
std::string Label(const std::string& text) {
  return "\"" + EscapeLabelValue(Utf8Text(PrintableText(text))) + "\"";
}

// The value of a channel as a sample value, in full precision; the format's NaN and infinities for
// a value that is no number.
std::string SampleValue(const TChannel& channel) {
  if (!channel.Number.empty()) return channel.Number;
  const TValue& value = channel.Reading;
  if (value.Form == TValueForm::Single && (value.RealBits & 0x7FFFFFFF) == 0x7F800000) {
    return (value.RealBits >> 31) != 0 ? "-Inf" : "+Inf";
  }
  // An LReal, or a scaled value that overflowed.
  if (value.Form == TValueForm::Double &&
      (value.DoubleBits & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull) {
    return (value.DoubleBits >> 63) != 0 ? "-Inf" : "+Inf";
  }
  return "NaN";
}

// One metric family: its samples in the order they came, each label set once.
class TFamily {
 public:
  TFamily(std::string name, std::string help) : name_(std::move(name)), help_(std::move(help)) {}

  void Add(const std::string& labels, const std::string& value) {
    // Two entry lines alike give one series: the format allows each once. (Entries of different
    // lines never share a label set: see TPrometheusWriter::EntryLabels.)
    if (!seen_.insert(labels).second) return;
    samples_ += name_ + "{" + labels + "} " + value + "\n";
  }
  std::string Text() const { return samples_.empty() ? "" : GaugeHeader(name_, help_) + samples_; }

 private:
  std::string name_;
  std::string help_;
  std::set<std::string> seen_;
  std::string samples_;
};

class TPrometheusWriter : public TDocumentWriter {
 public:
  // The profile label is the profile as the command line names it, as the exporter's probe and
  // the scrape's target name it.
  explicit TPrometheusWriter(TPlatform& os) : os_(os), profile_(Label(os.Argument(1))) {}

  void Open() override {}

  void Channel(const TChannel& channel) override {
    const std::string entry = EntryLabels(channel.Address, channel.Name, channel.OriginalText);
    // A sample is a number: a text is read, but has no value sample.
    if (channel.Reading.Form != TValueForm::Text) {
      values_.Add(entry + ",unit=" + Label(channel.Unit), SampleValue(channel));
    }
    read_ok_.Add(entry, "1");
    if (channel.Health != nullptr) HealthSamples(channel);
    if (channel.Limits.Warn || channel.Limits.Crit) {
      switch (JudgeThresholds(channel.Limits, channel.Reading)) {
        case TThresholdState::Ok:
          thresholds_.Add(entry, "0");
          break;
        case TThresholdState::Warning:
          thresholds_.Add(entry, "1");
          break;
        case TThresholdState::Critical:
          thresholds_.Add(entry, "2");
          break;
        case TThresholdState::Unknown:
          // A value that is no number has no state; the sample is missing, not made up.
          break;
      }
    }
  }

  void ReadError(const std::string& message, const TParsedEntry* entry) override {
    if (entry == nullptr) {
      Failed(message);
      return;
    }
    const std::string labels = EntryLabels(entry->Address, entry->ChannelName, entry->OriginalText);
    read_ok_.Add(labels, "0");
    read_errors_.Add(labels + ",error=" + Label(Trim(message)), "1");
  }

  void FatalError(const std::string& message) override { Failed(message); }
  void SetupError(const std::string& message, const std::string& with_cause) override {
    Failed(with_cause.empty() ? message : with_cause);
  }
  void Summary(const std::string&) override {}
  void Close() override {}
  void TraceFileFailed(const std::string& path, const std::string& reason) override {
    Failed(TraceFileFailedText(path, reason));
  }

  int End(const TRunFacts& facts) override {
    os_.WriteStdout(Document(facts));
    return 0;
  }

  int Abandon(const std::string& reason) override {
    Failed("The run ended abnormally: " + reason);
    os_.WriteStdout(Document(TRunFacts()));
    return 1;
  }

  // The scraper waits for the process to end: no pause.

 private:
  // The labels of an entry's series: profile, address and channel. An entry whose address and
  // channel an earlier entry of another line had already (the same address read as Int and as
  // Signed, or scaled otherwise) gets its line as the label "entry" too, so that both values stay,
  // each a series of its own; the earlier entry keeps the labels it always had. Lines alike stay
  // one series. Called once per entry, in entry order.
  std::string EntryLabels(const std::string& address, const std::string& channel,
                          const std::string& line) {
    std::string labels =
        "profile=" + profile_ + ",address=" + Label(address) + ",channel=" + Label(channel);
    const auto [first, added] = first_lines_.emplace(labels, line);
    if (!added && first->second != line) labels += ",entry=" + Label(line);
    return labels;
  }

  // A health entry beside its value: the operating state as a state-set (one sample per state,
  // 1 for the one the controller is in), the identity as an info metric whose labels hold it.
  void HealthSamples(const TChannel& channel) {
    const std::string profile = "profile=" + profile_;
    if (channel.Health->Word == "State") {
      for (const THealthCode& code : channel.Health->Codes) {
        const bool in = channel.Reading.Unsigned == static_cast<uint64_t>(code.Value);
        cpu_state_.Add(profile + ",state=" + Label(std::string(code.Name)), in ? "1" : "0");
      }
    }
    if (!channel.HealthFields.empty()) {
      std::string labels = profile;
      for (const auto& [name, value] : channel.HealthFields)
        labels += "," + name + "=" + Label(value);
      cpu_info_.Add(labels, "1");
    }
  }

  // The scan reached no controller, or ended without its entries: the first reason is told.
  void Failed(const std::string& message) {
    if (error_.empty()) error_ = Trim(message);
  }

  std::string Document(const TRunFacts& facts) {
    // A failed scan starts as the exporter answers a probe it could not run.
    std::string text =
        error_.empty()
            ? GaugeHeader("kelvarn_up", kUpHelp) + "kelvarn_up{profile=" + profile_ + "} 1\n"
            : FailedScanExposition(PrintableText(os_.Argument(1)), PrintableText(error_));
    for (const TFamily* family :
         {&values_, &read_ok_, &read_errors_, &thresholds_, &cpu_state_, &cpu_info_}) {
      text += family->Text();
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", facts.Seconds);
    text += GaugeHeader("kelvarn_scan_duration_seconds", "How long the scan took.") +
            "kelvarn_scan_duration_seconds{profile=" + profile_ + "} " + seconds + "\n";
    return text;
  }

  TPlatform& os_;
  std::string profile_;
  std::string error_;
  // The line of the first entry of each address and channel, by their labels.
  std::map<std::string, std::string> first_lines_;
  TFamily values_{"kelvarn_value", "The value of an entry's channel, in full precision."};
  TFamily read_ok_{"kelvarn_read_ok", "Whether an entry was read and gave a value (1) or not (0)."};
  TFamily read_errors_{"kelvarn_read_error_info",
                       "Why an entry gave no value, in the error label."};
  TFamily thresholds_{"kelvarn_threshold_state",
                      "What an entry's thresholds say of its value: 0 OK, 1 warn, 2 crit."};
  TFamily cpu_state_{
      "kelvarn_cpu_state",
      "The controller's operating state: 1 for the state it is in, 0 for the others."};
  TFamily cpu_info_{"kelvarn_cpu_info", "The controller's identity, in the labels."};
};

}  // namespace

std::unique_ptr<TDocumentWriter> MakePrometheusWriter(TPlatform& os) {
  return std::make_unique<TPrometheusWriter>(os);
}

}  // namespace kelvarn
