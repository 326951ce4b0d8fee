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

constexpr THealthCode kStateCodes[] = {
    {.Value = kStateRun, .Name = "run"},       {.Value = kStateStartup, .Name = "startup"},
    {.Value = kStateHold, .Name = "hold"},     {.Value = kStateStop, .Name = "stop"},
    {.Value = kStateDefect, .Name = "defect"}, {.Value = kStateUnknown, .Name = "unknown"},
};
constexpr THealthCode kFaultCodes[] = {{.Value = 0, .Name = "none"}, {.Value = 1, .Name = "lit"}};
// The positions as the controller lists them.
constexpr THealthCode kSwitchCodes[] = {
    {.Value = 0, .Name = "undefined"}, {.Value = 1, .Name = "run"},  {.Value = 2, .Name = "run-p"},
    {.Value = 3, .Name = "stop"},      {.Value = 4, .Name = "mres"},
};
constexpr THealthCode kProgramCodes[] = {{.Value = 0, .Name = "as expected"},
                                         {.Value = 1, .Name = "changed"}};

constexpr THealthEntry kHealthEntries[] = {
    {.Word = "State",
     .Lists = kStateLists,
     .Kind = THealthKind::Code,
     .Unit = "State",
     .Codes = kStateCodes,
     .Lookup = "kelvarn.cpu.state"},
    {.Word = "Fault",
     .Lists = kLedLists,
     .Kind = THealthKind::Code,
     .Unit = "State",
     .Codes = kFaultCodes,
     .Lookup = "kelvarn.cpu.fault"},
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

}  // namespace kelvarn
