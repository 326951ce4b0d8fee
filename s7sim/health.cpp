#include "s7sim/health.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace s7sim {
namespace {

using TWords = std::vector<std::string>;

struct TModelRow {
  const char* Name;
  TModel Model;
  TIdentity Identity;
};

// The models and the identity each shows until lines set it: public order numbers of a common
// CPU of each family, a firmware of it, and made-up names and serial numbers.
const TModelRow kModels[] = {
    {"s7-300",
     TModel::S7_300,
     {"6ES7 315-2EH14-0AB0",
      {3, 2, 8},
      {4, 0, 0},
      "CPU 315-2 PN/DP",
      "CPU 315-2 PN/DP",
      "s7sim",
      "S C-K4R812345678"}},
    {"s7-400",
     TModel::S7_400,
     {"6ES7 416-3ES07-0AB0",
      {7, 0, 3},
      {7, 0, 0},
      "CPU 416-3 PN/DP",
      "CPU 416-3 PN/DP",
      "s7sim",
      "S Q-A7B409876543"}},
    {"s7-1200",
     TModel::S7_1200,
     {"6ES7 214-1AG40-0XB0",
      {4, 4, 0},
      {5, 0, 0},
      "CPU 1214C DC/DC/DC",
      "CPU 1214C DC/DC/DC",
      "s7sim",
      "S V-L2C301234567"}},
    {"s7-1500",
     TModel::S7_1500,
     {"6ES7 516-3AN02-0AB0",
      {2, 9, 2},
      {3, 0, 0},
      "CPU 1516-3 PN/DP",
      "CPU 1516-3 PN/DP",
      "s7sim",
      "S V-M3D402345678"}},
    {"logo",
     TModel::Logo,
     {"6ED1 052-1MD08-0BA1",
      {1, 83, 1},
      {1, 0, 0},
      "LOGO! 12/24RCE",
      "LOGO! 12/24RCE",
      "s7sim",
      "S W-N4E503456789"}},
};

struct TModeRow {
  const char* Name;
  uint8_t Mode;
  uint16_t Event;    // of the transition into it, by default
  uint8_t Previous;  // the mode before it
};

const TModeRow kModes[] = {
    {"run", 0x08, 0x4302, 0x05},  {"startup", 0x05, 0x4301, 0x04}, {"hold", 0x0A, 0x4305, 0x08},
    {"stop", 0x04, 0x4304, 0x08}, {"defect", 0x0D, 0x4550, 0x08},
};

struct TLedName {
  const char* Name;
  uint8_t Id;
};

// The LED IDs of list 0x0074 by the names the public documentation gives them.
const TLedName kLedNames[] = {
    {"SF", 0x01},    {"INTF", 0x02},  {"EXTF", 0x03},  {"RUN", 0x04},   {"STOP", 0x05},
    {"FRCE", 0x06},  {"CRST", 0x07},  {"BAF", 0x08},   {"USR", 0x09},   {"USR1", 0x0A},
    {"BUS1F", 0x0B}, {"BUS2F", 0x0C}, {"REDF", 0x0D},  {"MSTR", 0x0E},  {"RACK0", 0x0F},
    {"RACK1", 0x10}, {"RACK2", 0x11}, {"IFM1F", 0x12}, {"IFM2F", 0x13}, {"BUS3F", 0x14},
    {"MAINT", 0x15}, {"DC24V", 0x16},
};


bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The rest of the line as one text, its words joined by single blanks, of at most `max` bytes.
std::string ApplyText(const TWords& args, size_t max, std::string* out) {
  std::string text;
  for (const std::string& word : args) text += (text.empty() ? "" : " ") + word;
  if (text.empty() || text.size() > max) {
    return "expects a text of 1 to " + std::to_string(max) + " characters";
  }
  *out = text;
  return "";
}

// "Va.b.c", each number 0..255.
std::string ApplyVersion(const TWords& args, uint8_t* version) {
  const std::string usage = "expects a version V<a>.<b>.<c>, e.g. V3.2.8";
  if (args.size() != 1 || args[0].size() < 6 || (args[0][0] != 'V' && args[0][0] != 'v')) {
    return usage;
  }
  std::string_view rest = std::string_view(args[0]).substr(1);
  uint8_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return usage;
    int64_t value = 0;
    if (!ParseNumber(rest.substr(0, dot), 0, 255, &value)) return usage;
    parts[i] = static_cast<uint8_t>(value);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  std::copy(parts, parts + 3, version);
  return "";
}

std::string ApplyModel(const TWords& args, THealth* health) {
  for (const TModelRow& row : kModels) {
    if (args.size() == 1 && SameWord(args[0], row.Name)) {
      health->Model = row.Model;
      health->Identity = row.Identity;
      return "";
    }
  }
  return "expects s7-300, s7-400, s7-1200, s7-1500 or logo";
}

std::string ApplyState(const TWords& args, THealth* health) {
  const std::string usage =
      "expects run, startup, hold, stop, defect or a mode code 1..15, then an optional event ID";
  if (args.empty() || args.size() > 2) return usage;
  const TModeRow* named = nullptr;
  for (const TModeRow& row : kModes) {
    if (SameWord(args[0], row.Name)) named = &row;
  }
  int64_t code = 0;
  if (named == nullptr && !ParseNumber(args[0], 1, 15, &code)) return usage;
  int64_t event = named != nullptr ? named->Event : 0;
  if (args.size() == 2 && !ParseNumber(args[1], 0, 0xFFFF, &event)) return usage;
  health->Mode = named != nullptr ? named->Mode : static_cast<uint8_t>(code);
  health->PreviousMode = named != nullptr ? named->Previous : 0x08;
  health->ModeEvent = static_cast<uint16_t>(event);
  return "";
}

std::string ApplyModeSwitch(const TWords& args, THealth* health) {
  static const char* const kPositions[] = {"none", "run", "run-p", "stop", "mres"};
  for (uint16_t i = 0; i < 5; ++i) {
    if (args.size() == 1 && SameWord(args[0], kPositions[i])) {
      health->ModeSwitch = i;
      return "";
    }
  }
  return "expects run, run-p, stop, mres or none";
}

std::string ApplyLed(const TWords& args, THealth* health) {
  const std::string usage = "expects an LED name or ID 1..255 and on, off, flash or flash_slow";
  if (args.size() != 2) return usage;
  int64_t id = 0;
  for (const TLedName& led : kLedNames) {
    if (SameWord(args[0], led.Name)) id = led.Id;
  }
  if (id == 0 && !ParseNumber(args[0], 1, 255, &id)) return usage;
  TLedSetting setting{static_cast<uint8_t>(id), 0, 0};
  if (SameWord(args[1], "on")) {
    setting.On = 1;
  } else if (SameWord(args[1], "flash")) {
    setting.On = 1;
    setting.Flashing = 1;
  } else if (SameWord(args[1], "flash_slow")) {
    setting.On = 1;
    setting.Flashing = 2;
  } else if (!SameWord(args[1], "off")) {
    return usage;
  }
  auto found = std::find_if(health->Leds.begin(), health->Leds.end(),
                            [&](const TLedSetting& led) { return led.Id == setting.Id; });
  if (found == health->Leds.end()) {
    health->Leds.push_back(setting);
  } else {
    *found = setting;
  }
  health->RunLedSet |= setting.Id == kRunLed;
  health->StopLedSet |= setting.Id == kStopLed;
  return "";
}

std::string ApplyDiag(const TWords& args, THealth* health) {
  TDiagEntry entry;
  int64_t event = 0;
  if (args.size() != 3 || !ParseNumber(args[0], 0, 0xFFFF, &event) ||
      !ParseDateTime(args[1], args[2], &entry.At)) {
    return "expects an event ID and YYYY-MM-DD HH:MM:SS[.mmm] (years 1990..2089)";
  }
  entry.EventId = static_cast<uint16_t>(event);
  if (!health->DiagnosticsSet) health->Diagnostics.clear();
  health->DiagnosticsSet = true;
  health->Diagnostics.push_back(entry);
  return "";
}

std::string ApplyConnections(const TWords& args, THealth* health) {
  int64_t used = 0, max = 0;
  if (args.size() != 2 || !ParseNumber(args[1], 1, 0xFFFF, &max) ||
      !ParseNumber(args[0], 0, max, &used)) {
    return "expects the connections in use and the most, 0 <= USED <= MAX, MAX 1..65535";
  }
  health->ConnectionsInUse = static_cast<uint16_t>(used);
  health->ConnectionsMax = static_cast<uint16_t>(max);
  return "";
}

std::string ApplyChecksums(const TWords& args, THealth* health) {
  uint16_t values[4];
  for (size_t i = 0; i < 4; ++i) {
    int64_t value = 0;
    if (args.size() != 4 || !ParseNumber(args[i], 0, 0xFFFF, &value)) {
      return "expects four checksums 0..0xFFFF: hardware 1, hardware 2, program 1, program 2";
    }
    values[i] = static_cast<uint16_t>(value);
  }
  std::copy(values, values + 4, health->Checksums);
  return "";
}

std::string ApplyProtection(const TWords& args, THealth* health) {
  int64_t level = 0;
  if (args.size() != 1 || !ParseNumber(args[0], 1, 3, &level)) return "expects a level 1..3";
  health->Protection = static_cast<uint16_t>(level);
  return "";
}

// The error text of a health line, empty when it was applied; nothing when the key is none.
std::optional<std::string> ApplyHealthLine(std::string_view key, const TWords& args,
                                           THealth* health) {
  TIdentity& id = health->Identity;
  if (key == "model") return ApplyModel(args, health);
  if (key == "state") return ApplyState(args, health);
  if (key == "mode_switch") return ApplyModeSwitch(args, health);
  if (key == "protection") return ApplyProtection(args, health);
  if (key == "led") return ApplyLed(args, health);
  if (key == "diag") return ApplyDiag(args, health);
  if (key == "connections") return ApplyConnections(args, health);
  if (key == "checksums") return ApplyChecksums(args, health);
  if (key == "order_number") return ApplyText(args, 20, &id.OrderNumber);
  if (key == "firmware") return ApplyVersion(args, id.Firmware);
  if (key == "module_name") return ApplyText(args, 24, &id.ModuleName);
  if (key == "plant_name") return ApplyText(args, 24, &id.PlantName);
  if (key == "serial") return ApplyText(args, 24, &id.Serial);
  return std::nullopt;
}

}  // namespace

THealth DefaultHealth() {
  THealth health;
  health.Identity = kModels[0].Identity;
  for (uint8_t id : {0x01, 0x02, 0x03, 0x0B, 0x15, 0x04, 0x05, 0x06}) {
    health.Leds.push_back(TLedSetting{id, 0, 0});
  }
  health.Diagnostics = {{0x4302, {2022, 1, 18, 7, 58, 30, 0}},
                        {0x4301, {2022, 1, 18, 7, 58, 29, 500}},
                        {0x1381, {2022, 1, 18, 7, 58, 29, 200}}};
  return health;
}

bool ParseHealthLine(std::string_view key, const std::vector<std::string>& args, THealth* health,
                     bool* known, std::string* error) {
  const std::optional<std::string> problem = ApplyHealthLine(key, args, health);
  *known = problem.has_value();
  if (!*known || problem->empty()) return true;
  *error = *problem;
  return false;
}

}  // namespace s7sim
