#include "values/health_entry.h"

namespace kelvarn {
namespace {

// List IDs and indexes from the public system software documentation of the lists.
constexpr THealthList kStateLists[] = {{.Id = 0x0424, .Index = 0}};
constexpr THealthList kLedLists[] = {{.Id = 0x0074, .Index = 0}};
constexpr THealthList kDiagLists[] = {{.Id = 0x00A0, .Index = 0}};
constexpr THealthList kConnectionLists[] = {{.Id = 0x0131, .Index = 1}, {.Id = 0x0132, .Index = 1}};
constexpr THealthList kProtectionLists[] = {{.Id = 0x0132, .Index = 4}};
constexpr THealthList kIdentityLists[] = {{.Id = 0x0011, .Index = 0}, {.Id = 0x001C, .Index = 0}};

constexpr auto kOk = THealthVerdict::Ok;
constexpr auto kWarning = THealthVerdict::Warning;
constexpr auto kCritical = THealthVerdict::Critical;

// A controller that does not run its program is an alarm; one on its way to RUN or held by a
// person is a warning.
constexpr THealthCode kStateCodes[] = {
    {.Value = kStateRun, .Name = "run", .Verdict = kOk},
    {.Value = kStateStartup, .Name = "startup", .Verdict = kWarning},
    {.Value = kStateHold, .Name = "hold", .Verdict = kWarning},
    {.Value = kStateStop, .Name = "stop", .Verdict = kCritical},
    {.Value = kStateDefect, .Name = "defect", .Verdict = kCritical},
    {.Value = kStateUnknown, .Name = "unknown", .Verdict = kCritical},
};
constexpr THealthCode kFaultCodes[] = {{.Value = 0, .Name = "none", .Verdict = kOk},
                                       {.Value = 1, .Name = "lit", .Verdict = kCritical}};
// The positions as the controller lists them.
constexpr THealthCode kSwitchCodes[] = {
    {.Value = 0, .Name = "undefined"}, {.Value = 1, .Name = "run"},  {.Value = 2, .Name = "run-p"},
    {.Value = 3, .Name = "stop"},      {.Value = 4, .Name = "mres"},
};
constexpr THealthCode kProgramCodes[] = {{.Value = 0, .Name = "as expected", .Verdict = kOk},
                                         {.Value = 1, .Name = "changed", .Verdict = kCritical}};

constexpr THealthEntry kHealthEntries[] = {
    {.Word = "State",
     .Lists = kStateLists,
     .Kind = THealthKind::Code,
     .Unit = "State",
     .Codes = kStateCodes,
     .Lookup = "kelvarn.cpu.state",
     .Thresholds = "warn=~:0 crit=~:2"},
    {.Word = "Fault",
     .Lists = kLedLists,
     .Kind = THealthKind::Code,
     .Unit = "State",
     .Codes = kFaultCodes,
     .Lookup = "kelvarn.cpu.fault",
     .Thresholds = "crit=~:0"},
    {.Word = "Diag", .Lists = kDiagLists, .Unit = "s", .NeedsClock = true},
    {.Word = "Connections", .Lists = kConnectionLists, .Unit = "#"},
    {.Word = "Protection", .Lists = kProtectionLists, .Unit = "Level"},
    {.Word = "Switch",
     .Lists = kProtectionLists,
     .Kind = THealthKind::Code,
     .Unit = "State",
     .Codes = kSwitchCodes,
     .Lookup = "kelvarn.cpu.switch"},
    {.Word = "Program",
     .Lists = kProtectionLists,
     .Kind = THealthKind::Code,
     .Unit = "State",
     .Codes = kProgramCodes,
     .Lookup = "kelvarn.cpu.program",
     .Thresholds = "crit=~:0",
     .TakesExpect = true},
    {.Word = "Clock", .Unit = "s", .NeedsClock = true},
    {.Word = "Identity", .Lists = kIdentityLists, .Kind = THealthKind::Text},
};

}  // namespace

std::span<const THealthEntry> HealthEntries() { return kHealthEntries; }

const THealthEntry* FindHealthEntry(std::string_view address) {
  if (!address.starts_with(kHealthPrefix)) return nullptr;
  address.remove_prefix(kHealthPrefix.size());
  for (const THealthEntry& entry : kHealthEntries) {
    if (entry.Word == address) return &entry;
  }
  return nullptr;
}

std::string_view HealthCodeName(const THealthEntry& entry, int value) {
  for (const THealthCode& code : entry.Codes) {
    if (code.Value == value) return code.Name;
  }
  return {};
}

THealthVerdict HealthVerdict(const THealthEntry& entry, uint64_t value) {
  for (const THealthCode& code : entry.Codes) {
    if (static_cast<uint64_t>(code.Value) == value) return code.Verdict;
  }
  return THealthVerdict::Ok;
}

}  // namespace kelvarn
