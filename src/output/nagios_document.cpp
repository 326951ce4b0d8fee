#include "output/nagios_document.h"

#include <array>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace kelvarn {
namespace {

constexpr std::array<std::string_view, 9> kGuidelineUnits = {"s",  "ms", "us", "%", "B",
                                                             "KB", "MB", "TB", "c"};

// A long-text line and the state it stands for.
struct TNote {
  TPluginState State;
  std::string Text;
};

// The order of badness: an unknown state is worse than OK, better than a warning.
int Rank(TPluginState state) {
  switch (state) {
    case TPluginState::Ok:
      return 0;
    case TPluginState::Unknown:
      return 1;
    case TPluginState::Warning:
      return 2;
    case TPluginState::Critical:
      return 3;
  }
  return 1;
}

const char* StateWord(TPluginState state) {
  switch (state) {
    case TPluginState::Ok:
      return "OK";
    case TPluginState::Warning:
      return "WARNING";
    case TPluginState::Critical:
      return "CRITICAL";
    case TPluginState::Unknown:
      return "UNKNOWN";
  }
  return "UNKNOWN";
}

// Text for the status and long-text lines: one line each, and no "|", which would start the
// performance data.
std::string LineText(const std::string& raw) {
  std::string text = Trim(PrintableText(raw));
  for (char& c : text) {
    if (c == '|') c = '/';
    // The monitors' performance-data files separate their fields with TABs.
    if (c == '\t') c = ' ';
  }
  return text;
}

std::string PerfItem(const TChannel& channel) {
  const TThresholds& limits = channel.Limits;
  return "'" + PerfLabel(channel.Name) + "'=" + channel.Number + PerfUnit(channel.Unit) + ";" +
         (limits.Warn ? limits.Warn->Text : "") + ";" + (limits.Crit ? limits.Crit->Text : "") +
         ";;";
}

std::string ShownValue(const TChannel& channel) {
  const std::string unit = LineText(channel.Unit);
  return LineText(channel.Name) + " = " + LineText(channel.Value) +
         (unit.empty() ? "" : " " + unit);
}

// The threshold words of a channel as written, blank-separated ("warn=80 crit=95"); those that
// cannot be read last.
std::string ThresholdWords(const TThresholds& limits) {
  std::string words;
  const auto add = [&](const std::string& word) { words += (words.empty() ? "" : " ") + word; };
  if (limits.Warn) add("warn=" + limits.Warn->Text);
  if (limits.Crit) add("crit=" + limits.Crit->Text);
  for (const std::string& word : limits.Malformed) add(word);
  return words;
}

// A health entry's text beside its value, in the long text as a text is: its code's name and
// what the controller says ("stop: STOP (internal); last transition ...").
void HealthNote(const TChannel& channel, std::vector<TNote>* notes) {
  if (channel.Health == nullptr || channel.Reading.Form == TValueForm::Text) return;
  const std::string_view code =
      HealthCodeName(*channel.Health, static_cast<int>(channel.Reading.Unsigned));
  std::string text = channel.Health->Codes.empty() ? std::string() : std::string(code);
  if (!channel.HealthText.empty()) text += (text.empty() ? "" : ": ") + channel.HealthText;
  if (text.empty()) return;
  notes->push_back({TPluginState::Ok, LineText(channel.Name) + " = \"" + LineText(text) + "\""});
}

// The notes of a channel's thresholds and value, and its performance data item when it has a
// number.
void JudgeChannel(const TChannel& given, std::vector<TNote>* notes, std::string* perf) {
  // A coded health entry without thresholds of its own is judged by its codes' (a controller in
  // STOP is CRITICAL), in the performance data too, so that the monitor graphs what it judges.
  TChannel channel = given;
  if (channel.Health != nullptr && !channel.Limits.Warn && !channel.Limits.Crit &&
      channel.Limits.Malformed.empty()) {
    channel.Limits = ThresholdsOfWords(std::string(channel.Health->Thresholds));
  }
  const TThresholds& limits = channel.Limits;
  if (channel.Reading.Form == TValueForm::Text) {
    // A text is shown in the long text; it is no number to graph or judge.
    notes->push_back(
        {TPluginState::Ok, LineText(channel.Name) + " = \"" + LineText(channel.Value) + "\""});
    // Thresholds on it cannot be judged: a check that looked OK would hide that they never fire.
    const std::string words = ThresholdWords(limits);
    if (!words.empty()) {
      notes->push_back({TPluginState::Unknown, "UNKNOWN: " + LineText(channel.Name) +
                                                   " is a text, which " + LineText(words) +
                                                   " cannot judge"});
    }
    return;
  }
  for (const std::string& word : limits.Malformed) {
    notes->push_back({TPluginState::Unknown, "UNKNOWN: " + LineText(channel.Name) + ": " +
                                                 LineText(word) +
                                                 " is no range (10, 10:, ~:10, 10:20 or @10:20)"});
  }
  if (channel.Number.empty()) {
    // A value that is no number cannot be graphed, nor judged. BCD digits above 9 have no value
    // to show at all (the other dialects show -1 for them).
    const bool judged = limits.Warn || limits.Crit;
    const std::string what = channel.Reading.Form == TValueForm::NotANumber
                                 ? LineText(channel.Name) + " holds a BCD digit above 9, which"
                                 : ShownValue(channel);
    notes->push_back(
        {judged ? TPluginState::Unknown : TPluginState::Ok,
         (judged ? "UNKNOWN: " : "") + what + " is no number: not in the performance data"});
    return;
  }
  if (!perf->empty()) *perf += " ";
  *perf += PerfItem(channel);
  switch (JudgeThresholds(limits, channel.Reading)) {
    case TThresholdState::Critical:
      notes->push_back({TPluginState::Critical,
                        "CRITICAL: " + ShownValue(channel) + " (crit=" + limits.Crit->Text + ")"});
      break;
    case TThresholdState::Warning:
      notes->push_back({TPluginState::Warning,
                        "WARNING: " + ShownValue(channel) + " (warn=" + limits.Warn->Text + ")"});
      break;
    default:
      break;
  }
  HealthNote(channel, notes);
}

std::string ValuesRead(const std::string& description, size_t count) {
  const std::string shown = LineText(description);
  return (shown.empty() ? "" : shown + ": ") + IntToStr(static_cast<int64_t>(count)) +
         (count == 1 ? " value read" : " values read");
}

}  // namespace

std::string PerfLabel(const std::string& name) {
  std::string label = PrintableText(name);
  for (char& c : label) {
    if (c == '=' || c == '\'') c = '_';
    if (c == '\t') c = ' ';
  }
  return label;
}

std::string PerfUnit(const std::string& unit) {
  for (std::string_view known : kGuidelineUnits) {
    if (unit == known) return unit;
  }
  return std::string();
}

TNagiosDocument RenderNagios(const TPluginResult& result, const std::string& description) {
  TNagiosDocument document;
  if (!result.SetupError.empty()) {
    document.State = TPluginState::Unknown;
    document.Text = "S7 UNKNOWN - " + LineText(result.SetupError) + "\n";
    return document;
  }

  std::vector<TNote> notes;
  for (const std::string& error : result.Errors) {
    notes.push_back({TPluginState::Critical, LineText(error)});
  }
  // A check that reads nothing must never look healthy: a misspelt filter would stay green.
  if (!result.NothingRead.empty()) {
    notes.push_back(
        {TPluginState::Unknown, "UNKNOWN: nothing read: " + LineText(result.NothingRead)});
  }
  std::string perf;
  for (const TChannel& channel : result.Channels) JudgeChannel(channel, &notes, &perf);

  TPluginState state = TPluginState::Ok;
  const TNote* worst = nullptr;
  for (const TNote& note : notes) {
    if (Rank(note.State) > Rank(state)) {
      state = note.State;
      worst = &note;
    }
  }
  std::string text;
  if (!result.Errors.empty()) {
    text = LineText(result.Errors.front());
  } else {
    text = ValuesRead(description, result.Channels.size());
    if (worst != nullptr) text += ", " + worst->Text;
  }

  document.State = state;
  document.Text = "S7 " + std::string(StateWord(state)) + " - " + text +
                  (perf.empty() ? "" : " | " + perf) + "\n";
  for (const TNote& note : notes) document.Text += note.Text + "\n";
  return document;
}

}  // namespace kelvarn
