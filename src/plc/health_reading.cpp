#include "plc/health_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calendar/civil_days.h"
#include "common/text.h"
#include "plc/diag_event_text.h"
#include "plc/system_status.h"

namespace kelvarn {
namespace {

// Room for the largest list a controller sends in one answer of its pieces: a diagnostic buffer
// of some thousand entries.
constexpr int32_t kListBytes = 65536;
constexpr int kSecondsPerDay = 86400;
// The library's code of a client misuse: a list that was never asked for.
constexpr int kListNotAsked = -1;

std::string ListName(const THealthList& list) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", list.Id);
  return text;
}

TReading Refused(const THealthList& list, int code) {
  TReading reading;
  reading.Error = TReadingError::ListRefused;
  reading.Code = code;
  reading.Detail = ListName(list);
  return reading;
}

TReading Malformed(const std::string& why) {
  TReading reading;
  reading.Error = TReadingError::ListMalformed;
  reading.Detail = why;
  return reading;
}

TReading Valued(TValue value, std::string detail = {}) {
  TReading reading;
  reading.Value = std::move(value);
  reading.Detail = std::move(detail);
  return reading;
}

int StateCode(int32_t state) {
  switch (state) {
    case DROVIK_CPU_STATUS_RUN:
      return kStateRun;
    case DROVIK_CPU_STATUS_STARTUP:
      return kStateStartup;
    case DROVIK_CPU_STATUS_HOLD:
      return kStateHold;
    case DROVIK_CPU_STATUS_STOP:
      return kStateStop;
    case DROVIK_CPU_STATUS_DEFECT:
      return kStateDefect;
    default:
      return kStateUnknown;
  }
}

TReading StateReading(std::string_view block) {
  TOperatingState state;
  std::string error;
  if (!DecodeOperatingState(block, &state, &error)) return Malformed(error);
  return Valued(UnsignedValue(static_cast<uint64_t>(StateCode(state.State))),
                ModeText(state.Mode) + "; last transition from " + ModeText(state.PreviousMode) +
                    ": " + DiagEventText(state.EventId));
}

TReading FaultReading(std::string_view block) {
  std::vector<TLed> leds;
  std::string error;
  if (!DecodeLeds(block, &leds, &error)) return Malformed(error);
  const std::vector<TLed> lit = LitFaultLeds(leds);
  std::string detail;
  for (const TLed& led : lit) {
    if (!detail.empty()) detail += ", ";
    detail += LedName(led.Id) + (led.Flashing != 0 ? " flashing" : " lit");
  }
  return Valued(UnsignedValue(lit.empty() ? 0 : 1), lit.empty() ? "no fault LED lit" : detail);
}

// The controller's date-time value (days since 30.12.1899) of a DATE_AND_TIME.
double DateTimeDays(const TDateAndTime& at) {
  const int64_t days =
      calendar::DaysFromCivil(at.Year, at.Month, at.Day) - calendar::kDateTimeEpoch;
  const double seconds = at.Hour * 3600.0 + at.Minute * 60.0 + at.Second + at.Millisecond / 1000.0;
  return static_cast<double>(days) + seconds / kSecondsPerDay;
}

TReading ClockProblem(const TDecodeContext& context) {
  TReading reading;
  reading.Error = context.ClockState == TControllerClock::Absent ? TReadingError::NoClock
                                                                 : TReadingError::ClockUnreadable;
  return reading;
}

TReading DiagReading(std::string_view block, const TDecodeContext& context) {
  std::vector<TDiagEvent> events;
  std::string error;
  if (!DecodeDiagBuffer(block, &events, &error)) return Malformed(error);
  if (events.empty()) return Malformed("the diagnostic buffer holds no entry");
  const TDiagEvent& newest = events.front();
  if (!newest.TimeValid) return Malformed("the newest entry's time stamp is no date");
  if (context.ClockState != TControllerClock::Read) return ClockProblem(context);
  char id[16];
  std::snprintf(id, sizeof id, "0x%04X", newest.EventId);
  const double age = std::round((context.Clock - DateTimeDays(newest.Time)) * kSecondsPerDay);
  return Valued(SignedValue(static_cast<int64_t>(age)), "event " + std::string(id) + " at " +
                                                            DateAndTimeText(newest.Time) + ": " +
                                                            DiagEventText(newest.EventId));
}

TReading ConnectionsReading(std::string_view limits_block, std::string_view status_block) {
  TCommunicationLimits limits;
  TConnectionStatus status;
  std::string error;
  if (!DecodeCommunicationLimits(limits_block, &limits, &error)) return Malformed(error);
  if (!DecodeConnectionStatus(status_block, &status, &error)) return Malformed(error);
  return Valued(UnsignedValue(static_cast<uint64_t>(status.InUse())),
                "of at most " + IntToStr(limits.MaxConnections));
}

TReading ProtectionReading(const THealthEntry& health, const std::string& expect,
                           std::string_view block) {
  TProtection protection;
  std::string error;
  if (!DecodeProtection(block, &protection, &error)) return Malformed(error);
  if (health.Word == "Protection") {
    return Valued(UnsignedValue(static_cast<uint64_t>(protection.Level)),
                  "protection level " + IntToStr(protection.Level));
  }
  if (health.Word == "Switch") {
    return Valued(UnsignedValue(static_cast<uint64_t>(protection.ModeSwitch)),
                  ModeSwitchText(protection.ModeSwitch));
  }
  if (!protection.ChecksumsValid) return Malformed("the controller lists no program checksums");
  char sums[16];
  std::snprintf(sums, sizeof sums, "%04X%04X", protection.Checksums[2], protection.Checksums[3]);
  const bool changed = !expect.empty() && expect != sums;
  return Valued(UnsignedValue(changed ? 1 : 0), "program checksums " + std::string(sums) +
                                                    (expect.empty() ? ""
                                                     : changed      ? ", expected " + expect
                                                                    : ", as expected"));
}

TReading ClockReading(const TDecodeContext& context) {
  if (context.ClockState != TControllerClock::Read) return ClockProblem(context);
  if (context.HostSecondOfDay < 0) return ClockProblem(TDecodeContext{});
  // The host gives its time of day alone: the offset is told within half a day either way.
  const double plc_second = (context.Clock - std::floor(context.Clock)) * kSecondsPerDay;
  int64_t offset = static_cast<int64_t>(std::llround(plc_second)) - context.HostSecondOfDay;
  offset = ((offset + kSecondsPerDay / 2) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay -
           kSecondsPerDay / 2;
  return Valued(SignedValue(offset));
}

TReading IdentityReading(std::string_view module_block, std::string_view component_block) {
  TIdentity identity;
  std::string error;
  if (!DecodeModuleIdentity(module_block, &identity, &error)) return Malformed(error);
  if (!DecodeComponentIdentity(component_block, &identity, &error)) return Malformed(error);
  TReading reading = Valued(TextValue(identity.OrderNumber + " " + identity.FirmwareVersion + ", " +
                                      identity.ModuleName + ", " + identity.PlantName +
                                      ", serial " + identity.Serial));
  reading.Fields = {{"order_number", identity.OrderNumber},
                    {"firmware", identity.FirmwareVersion},
                    {"module", identity.ModuleName},
                    {"plant", identity.PlantName},
                    {"serial", identity.Serial}};
  return reading;
}

}  // namespace

std::vector<THealthList> HealthListsNeeded(const std::vector<TParsedEntry>& entries) {
  std::vector<THealthList> lists;
  for (const TParsedEntry& entry : entries) {
    if (!entry.IsHealth() || entry.ShapeError != TReadingError::None) continue;
    for (const THealthList& list : entry.Health->Lists) {
      if (std::find(lists.begin(), lists.end(), list) == lists.end()) lists.push_back(list);
    }
  }
  return lists;
}

THealthLists::THealthLists(const std::vector<THealthList>& lists)
    : lists_(lists), buffers_(lists.size(), std::string(kListBytes, '\0')), jobs_(lists.size()) {
  for (size_t i = 0; i < lists.size(); ++i) {
    jobs_[i] = DrovikListJob{lists[i].Id, lists[i].Index, buffers_[i].data(), kListBytes, 0};
  }
}

void THealthLists::FailAll(int code) {
  for (DrovikListJob& job : jobs_) job.Result = code;
}

int THealthLists::Find(const THealthList& list) const {
  for (size_t i = 0; i < lists_.size(); ++i) {
    if (lists_[i] == list) return static_cast<int>(i);
  }
  return -1;
}

int THealthLists::Result(const THealthList& list) const {
  const int at = Find(list);
  return at < 0 ? kListNotAsked : jobs_[at].Result;
}

std::string_view THealthLists::Block(const THealthList& list) const {
  const int at = Find(list);
  if (at < 0 || jobs_[at].Result != 0) return {};
  const auto size = static_cast<size_t>(std::clamp(jobs_[at].Size, 0, kListBytes));
  return std::string_view(buffers_[at]).substr(0, size);
}

TReading HealthReading(const TParsedEntry& entry, const THealthLists& lists,
                       const TDecodeContext& context) {
  const THealthEntry& health = *entry.Health;
  std::vector<std::string_view> blocks;
  for (const THealthList& list : health.Lists) {
    if (const int result = lists.Result(list); result != 0) return Refused(list, result);
    blocks.push_back(lists.Block(list));
  }
  if (health.Word == "State") return StateReading(blocks[0]);
  if (health.Word == "Fault") return FaultReading(blocks[0]);
  if (health.Word == "Diag") return DiagReading(blocks[0], context);
  if (health.Word == "Connections") return ConnectionsReading(blocks[0], blocks[1]);
  if (health.Word == "Clock") return ClockReading(context);
  if (health.Word == "Identity") return IdentityReading(blocks[0], blocks[1]);
  return ProtectionReading(health, entry.Expect, blocks[0]);
}

}  // namespace kelvarn
