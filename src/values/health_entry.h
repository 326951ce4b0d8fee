#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The entries that read the controller itself rather than its memory (`* CPU.State: ...`), in
// one table: the word after "CPU.", the system status lists the entry needs, the kind of value
// it gives and the names of its codes. The codes are the same in every dialect; the README and
// the PRTG value lookups of the Windows kit name them.
namespace kelvarn {

// What a profile writes before the word of a health entry.
inline constexpr std::string_view kHealthPrefix = "CPU.";
// The parameter keyword that reads the health entries alone, and the area filter it sets.
inline constexpr std::string_view kHealthKeyword = " Cpu,";
inline constexpr std::string_view kHealthAreaFilter = "CPU";

// A system status list by its ID and index.
struct THealthList {
  uint16_t Id = 0;
  uint16_t Index = 0;
  friend bool operator==(const THealthList&, const THealthList&) = default;
};

enum class THealthKind {
  Code,    // a number from the entry's code table (a state, a switch position), text beside it
  Number,  // a count or a number of seconds, text beside it where there is more to say
  Text,    // a text alone (the identity)
};

// What a code says of the controller, as the Nagios dialect's state and the PRTG value lookups
// show it.
enum class THealthVerdict { Ok, Warning, Critical };

// One code of a coded entry: its number, its name in the documents and the Prometheus
// state-set ("run"), and what it says.
struct THealthCode {
  int Value = 0;
  std::string_view Name = {};
  THealthVerdict Verdict = THealthVerdict::Ok;
};

// The codes of CPU.State, by severity: the numbers every dialect shows.
inline constexpr int kStateRun = 0;
inline constexpr int kStateStartup = 1;
inline constexpr int kStateHold = 2;
inline constexpr int kStateStop = 3;
inline constexpr int kStateDefect = 4;
inline constexpr int kStateUnknown = 5;

struct THealthEntry {
  std::string_view Word = {};  // after "CPU.": "State"
  std::span<const THealthList> Lists = {};
  THealthKind Kind = THealthKind::Number;
  std::string_view Unit = {};  // the unit when the entry names none
  std::span<const THealthCode> Codes = {};
  // The PRTG value lookup of a coded channel ("kelvarn.cpu.state"); empty for the others.
  std::string_view Lookup = {};
  // The thresholds its codes' verdicts come to ("warn=~:0 crit=~:2": STARTUP and HOLD warn, STOP,
  // DEFECT and an unknown state are critical), for a dialect that judges thresholds, when the
  // entry gives none of its own; empty for the entries that are no codes.
  std::string_view Thresholds = {};
  // It takes expect=HEX: the value it is compared with (CPU.Program).
  bool TakesExpect = false;
  // It needs the controller clock read at the run's start (CPU.Diag, CPU.Clock).
  bool NeedsClock = false;
};

// Every health entry, in the order the documents list them.
std::span<const THealthEntry> HealthEntries();

// The health entry of an address as written ("CPU.State"), compared exactly; nullptr for any
// other address.
const THealthEntry* FindHealthEntry(std::string_view address);

// The name of a code of the entry ("stop"); empty for a code it does not have.
std::string_view HealthCodeName(const THealthEntry& entry, int value);

// What a coded entry's value says (Ok for the entries that are no codes, and for a code the
// table does not have: the thresholds judge those).
THealthVerdict HealthVerdict(const THealthEntry& entry, uint64_t value);

}  // namespace kelvarn
