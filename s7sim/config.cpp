#include "s7sim/config.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "s7sim/numbers.h"

namespace s7sim {
namespace {

constexpr int64_t kMaxAreaSize = 65535;
// As many 2-byte counters or timers as an area of kMaxAreaSize bytes holds.
constexpr int64_t kMaxCountersOrTimers = kMaxAreaSize / 2;

std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > begin) words.emplace_back(line.substr(begin, i - begin));
  }
  return words;
}

// Each Apply* function takes the words after the key and returns an error text, empty when the
// line was applied.
using TWords = std::vector<std::string>;

// One number from 0 to `max`.
std::string ApplyNumber(const TWords& args, int max, int* out) {
  int64_t value = 0;
  if (args.size() != 1 || !ParseNumber(args[0], 0, max, &value)) {
    return "expects a number 0.." + std::to_string(max);
  }
  *out = static_cast<int>(value);
  return "";
}

std::string ApplyTsap(const TWords& args, uint16_t* out, TSimConfig* config) {
  if (args.size() != 1 || !ParseTsap(args[0], out)) return "expects a TSAP such as 01.00";
  config->CheckTsaps = true;
  return "";
}

std::string ApplyAreaSize(TArea area, const TWords& args, TSimConfig* config) {
  int64_t size = 0;
  if (args.size() != 1 || !ParseNumber(args[0], 0, kMaxAreaSize, &size)) {
    return "expects a size 0..65535";
  }
  config->Memory.Define(area, 0, static_cast<uint32_t>(size));
  return "";
}

std::string ApplyDataBlock(const TWords& args, TSimConfig* config) {
  int64_t db = 0, size = 0;
  if (args.size() != 2 || !ParseNumber(args[0], 1, 65535, &db)) {
    return "expects a block number 1..65535 and a size or \"missing\"";
  }
  if (args[1] == "missing") {
    config->Memory.RemoveDataBlock(static_cast<int>(db));
    return "";
  }
  if (!ParseNumber(args[1], 0, kMaxAreaSize, &size)) return "expects a size 0..65535";
  config->Memory.Define(TArea::DataBlock, static_cast<int>(db), static_cast<uint32_t>(size));
  return "";
}

// "counters N", "timers N": how many exist.
std::string ApplyCounterTimerCount(TArea area, const TWords& args, TSimConfig* config) {
  int count = 0;
  std::string error = ApplyNumber(args, kMaxCountersOrTimers, &count);
  if (error.empty()) config->Memory.Define(area, 0, static_cast<uint32_t>(count * 2));
  return error;
}

std::string ApplySet(const TWords& args, TSimConfig* config) {
  const std::string usage =
      "expects AREA [DB] OFFSET HH.., e.g. \"M 10 01 2C\", or Z|T NUMBER HH HH.., e.g. "
      "\"Z 5 00 42\"";
  std::optional<TArea> area = args.empty() ? std::nullopt : AreaFromName(args[0]);
  if (!area) return usage;
  size_t next = 1;
  int64_t db = 0, offset = 0;
  if (*area == TArea::DataBlock) {
    if (args.size() < 2 || !ParseNumber(args[1], 1, 65535, &db)) return usage;
    next = 2;
  }
  if (args.size() < next + 2 || !ParseNumber(args[next], 0, kMaxAreaSize, &offset)) return usage;
  std::vector<uint8_t>* bytes = config->Memory.FindMutable(*area, static_cast<int>(db));
  if (bytes == nullptr) return "data block " + std::to_string(db) + " is not defined";
  size_t count = args.size() - next - 1;
  if (IsCounterOrTimer(*area)) {
    // A counter or timer is set as a whole word, from the one numbered.
    if (count % 2 != 0) return "expects whole 2-byte words of counters or timers";
    offset *= 2;
  }
  if (static_cast<size_t>(offset) + count > bytes->size()) return "bytes run past the area's end";
  for (size_t i = 0; i < count; ++i) {
    if (!ParseHexByte(args[next + 1 + i], &(*bytes)[offset + i])) return usage;
  }
  return "";
}

// A fixed clock ("YYYY-MM-DD HH:MM:SS[.mmm]"), "invalid" or "error".
std::string ApplyClock(const TWords& args, TClockSetting* clock) {
  if (args.size() == 1 && args[0] == "invalid") {
    clock->Mode = TClockMode::Invalid;
    return "";
  }
  if (args.size() == 1 && args[0] == "error") {
    clock->Mode = TClockMode::Error;
    return "";
  }
  const std::string usage = "expects YYYY-MM-DD HH:MM:SS[.mmm], \"invalid\" or \"error\"";
  if (args.size() != 2) return usage;
  TDateTime at;
  if (!ParseDateTime(args[0], args[1], &at)) return usage + " (years 1990..2089)";
  *clock = TClockSetting{TClockMode::Fixed, at};
  return "";
}

std::string ApplyLine(const std::string& key, const TWords& args, TSimConfig* config) {
  if (key == "rack") return ApplyNumber(args, 7, &config->Rack);
  if (key == "slot") return ApplyNumber(args, 31, &config->Slot);
  if (key == "local_tsap") return ApplyTsap(args, &config->LocalTsap, config);
  if (key == "remote_tsap") return ApplyTsap(args, &config->RemoteTsap, config);
  if (key == "tsap_reject") {
    if (args.size() == 1 && args[0] == "dr") {
      config->TsapReject = TTsapReject::DisconnectRequest;
    } else if (args.size() == 1 && args[0] == "close") {
      config->TsapReject = TTsapReject::Close;
    } else {
      return "expects dr or close";
    }
    return "";
  }
  if (key == "pdu") {
    int64_t pdu = 0;
    if (args.size() != 1 || !ParseNumber(args[0], 64, 960, &pdu)) return "expects 64..960";
    config->PduLength = static_cast<int>(pdu);
    return "";
  }
  if (key == "parallel_jobs") {
    int64_t jobs = 0;
    if (args.size() != 1 || !ParseNumber(args[0], 1, 64, &jobs)) return "expects 1..64";
    config->ParallelJobs = static_cast<int>(jobs);
    return "";
  }
  if (key == "db") return ApplyDataBlock(args, config);
  if (key == "counters") return ApplyCounterTimerCount(TArea::Counters, args, config);
  if (key == "timers") return ApplyCounterTimerCount(TArea::Timers, args, config);
  if (key == "set") return ApplySet(args, config);
  if (key == "clock") return ApplyClock(args, &config->Clock);
  std::optional<TArea> area = AreaFromName(key);
  if (area && *area != TArea::DataBlock && !IsCounterOrTimer(*area)) {
    return ApplyAreaSize(*area, args, config);
  }
  bool known = false;
  std::string error;
  if (!ParseHealthLine(key, args, &config->Health, &known, &error)) return error;
  if (known) return "";
  if (!ParseFaultLine(key, args, &config->Faults, &known, &error)) return error;
  return known ? "" : "unknown key";
}

}  // namespace

TSimConfig DefaultConfig() {
  TSimConfig config;
  config.Memory.Define(TArea::Inputs, 0, 1024);
  config.Memory.Define(TArea::Outputs, 0, 1024);
  config.Memory.Define(TArea::Flags, 0, 1024);
  for (int db = 1; db <= 10; ++db) config.Memory.Define(TArea::DataBlock, db, 1024);
  config.Memory.Define(TArea::Counters, 0, 256 * 2);
  config.Memory.Define(TArea::Timers, 0, 256 * 2);
  config.Health = DefaultHealth();
  return config;
}

bool ParseConfig(std::string_view text, TSimConfig* config, std::string* error) {
  int line_number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    line = line.substr(0, line.find('#'));
    TWords words = SplitWords(line);
    if (words.empty()) continue;
    std::string key = words[0];
    words.erase(words.begin());
    std::string problem = ApplyLine(key, words, config);
    if (!problem.empty()) {
      *error = "line " + std::to_string(line_number) + ": " + key + ": " + problem;
      return false;
    }
  }
  return true;
}

bool LoadConfigFile(const std::string& path, TSimConfig* config, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  *config = DefaultConfig();
  if (!ParseConfig(text.str(), config, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool AcceptsTsaps(const TSimConfig& config, uint16_t calling_tsap, uint16_t called_tsap) {
  if (config.CheckTsaps) {
    return calling_tsap == config.LocalTsap && called_tsap == config.RemoteTsap;
  }
  int type = called_tsap >> 8;
  int station = called_tsap & 0xFF;
  return type >= 1 && type <= 3 && station == config.Rack * 32 + config.Slot;
}

}  // namespace s7sim
