#include "s7sim/status_lists.h"

#include <algorithm>
#include <initializer_list>

#include "s7/src/codec/clock.h"
#include "s7/src/codec/coding.h"
#include "s7/src/codec/system_status.h"

namespace s7sim {
namespace {

using namespace drovik;

// The lists of each model. The S7-300 and S7-400 give every list their system software
// documentation describes; the other sets are what this simulator makes of the newer families
// and of LOGO! (see README.md): real controllers may differ.
struct TModelLists {
  TModel Model;
  std::initializer_list<uint16_t> Lists;
};
const TModelLists kModelLists[] = {
    {TModel::S7_300, {0x0011, 0x001C, 0x0074, 0x0424, 0x00A0, 0x0131, 0x0132}},
    {TModel::S7_400, {0x0011, 0x001C, 0x0074, 0x0424, 0x00A0, 0x0131, 0x0132}},
    {TModel::S7_1200, {0x0011, 0x001C, 0x0424, 0x0131, 0x0132}},
    {TModel::S7_1500, {0x0011, 0x001C, 0x0074, 0x0424, 0x00A0}},
    {TModel::Logo, {}},
};

// The number of a list without its extract (0x0111 is the one-record form of 0x0011).
uint16_t ListNumber(uint16_t list_id) { return list_id & 0x00FF; }

constexpr uint16_t kRecordIdentity = 28;
constexpr uint16_t kRecordComponent = 34;
constexpr uint16_t kRecordLed = 4;
constexpr uint16_t kRecordMode = 20;
constexpr uint16_t kRecordDiag = 20;
constexpr uint16_t kRecordCommunication = 40;
constexpr size_t kCommunicationReserved = 26;
constexpr size_t kStatusReserved = 20;
constexpr size_t kProtectionReserved = 16;
// The MPI rate of list 0x0131 (187.5 kbit/s).
constexpr uint32_t kMpiRate = 187500;
// The connections kept for a programming device and an operator panel.
constexpr uint16_t kReservedPg = 1;
constexpr uint16_t kReservedOp = 1;
constexpr uint16_t kCommunicationLoad = 20;

// `text` in a field of `size` bytes, cut to it, the rest filled with `fill`.
void PutText(std::string* dst, const std::string& text, size_t size, char fill) {
  dst->append(text.substr(0, size));
  dst->append(size - std::min(size, text.size()), fill);
}

// The eight bytes of a DATE_AND_TIME: the controller clock's form without its first two bytes.
void PutDateAndTime(std::string* dst, const TDateTime& at) {
  std::string clock;
  PutClockBcd(&clock, PlcClock{at.Year, at.Month, at.Day, at.Hour, at.Minute, at.Second,
                               at.Millisecond, Weekday(at.Year, at.Month, at.Day)});
  dst->append(clock.substr(2));
}

// A block of `count` records of `record_length` bytes, written by put(i, &block) for each.
template <typename PutRecord>
std::string Block(uint16_t list_id, uint16_t index, uint16_t record_length, size_t count,
                  PutRecord put) {
  std::string block;
  PutListHeader(&block, ListHeader{list_id, index, record_length, static_cast<uint16_t>(count)});
  for (size_t i = 0; i < count; ++i) put(i, &block);
  return block;
}

// The identification records: the module (1), the hardware (6), the firmware (7).
void PutIdentityRecord(const TIdentity& id, uint16_t index, std::string* dst) {
  const bool module = index == 1;
  const uint8_t* version = index == 7 ? id.Firmware : id.Hardware;
  PutU16(dst, index);
  PutText(dst, index == 7 ? "" : id.OrderNumber, 20, ' ');
  PutU16(dst, 0);
  PutU16(dst, module ? version[0] : static_cast<uint16_t>(('V' << 8) | version[0]));
  PutU16(dst, module ? 0 : static_cast<uint16_t>((version[1] << 8) | version[2]));
}

// The text of a component, and how many of its 32 bytes the text may use.
std::pair<std::string, size_t> ComponentText(const TIdentity& id, uint16_t index) {
  switch (index) {
    case 1:
      return {id.PlantName, 24};
    case 2:
      return {id.ModuleName, 24};
    case 3:
      return {"", 32};
    case 5:
      return {id.Serial, 24};
    default:
      return {id.ModuleTypeName, 32};
  }
}

constexpr uint16_t kComponents[] = {1, 2, 3, 5, 7};

void PutComponentRecord(const TIdentity& id, uint16_t index, std::string* dst) {
  const auto [text, size] = ComponentText(id, index);
  PutU16(dst, index);
  PutText(dst, text, size, '\0');
  dst->append(32 - size, '\0');
}

// The LEDs as the controller shows them: RUN and STOP follow the state unless a line set them.
std::vector<TLedSetting> Leds(const THealth& health) {
  std::vector<TLedSetting> leds = health.Leds;
  for (TLedSetting& led : leds) {
    const bool running = health.Mode == 0x08 || health.Mode == 0x09;
    const bool starting = health.Mode >= 0x05 && health.Mode <= 0x07;
    if (led.Id == kRunLed && !health.RunLedSet) {
      led.On = running || starting ? 1 : 0;
      led.Flashing = starting ? 1 : 0;
    }
    if (led.Id == kStopLed && !health.StopLedSet) {
      led.On = running || starting ? 0 : 1;
      led.Flashing = 0;
    }
  }
  return leds;
}

void PutLed(const TLedSetting& led, std::string* dst) {
  PutU16(dst, led.Id);
  PutU8(dst, led.On);
  PutU8(dst, led.Flashing);
}

void PutModeRecord(const TSimConfig& config, std::string* dst) {
  const THealth& health = config.Health;
  PutU16(dst, health.ModeEvent);
  PutU8(dst, 0xFF);
  PutU8(dst, static_cast<uint8_t>((health.PreviousMode << 4) | (health.Mode & 0x0F)));
  dst->append(8, '\0');  // reserved, start-up information
  PutDateAndTime(dst, config.Clock.At);
}

void PutDiagRecord(const TDiagEntry& entry, std::string* dst) {
  PutU16(dst, entry.EventId);
  dst->append(10, '\0');  // priority class, OB, data ID, information: none for these events
  PutDateAndTime(dst, entry.At);
}

void PutCommunicationRecord(const TSimConfig& config, std::string* dst) {
  PutU16(dst, 1);
  PutU16(dst, static_cast<uint16_t>(config.PduLength));
  PutU16(dst, config.Health.ConnectionsMax);
  PutU32(dst, kMpiRate);
  PutU32(dst, 0);
  dst->append(kCommunicationReserved, '\0');
}

// Connections in use take the reserved PG connection first, then free ones.
void PutCommunicationStatus(const THealth& health, std::string* dst) {
  const uint16_t used = health.ConnectionsInUse;
  PutU16(dst, 1);
  PutU16(dst, kReservedPg);
  PutU16(dst, kReservedOp);
  PutU16(dst, used);
  PutU16(dst, 0);  // OP connections in use
  PutU16(dst, 0);  // configured connections
  PutU16(dst, 0);  // ... established
  PutU16(dst, static_cast<uint16_t>(health.ConnectionsMax - used));
  PutU16(dst, static_cast<uint16_t>(used > kReservedPg ? used - kReservedPg : 0));
  PutU16(dst, kCommunicationLoad);
  dst->append(kStatusReserved, '\0');
}

void PutProtection(const THealth& health, std::string* dst) {
  PutU16(dst, 4);
  PutU16(dst, 1);  // the key switch allows everything
  PutU16(dst, health.Protection);
  PutU16(dst, health.Protection);
  PutU16(dst, health.ModeSwitch);
  PutU16(dst, 0);  // no CRST/WRST switch
  PutU16(dst, 0);
  PutU16(dst, 1);  // the checksums are valid
  // The checksums alone stand low byte first ("Intel format" in the documentation).
  for (uint16_t checksum : health.Checksums) {
    PutU8(dst, static_cast<uint8_t>(checksum));
    PutU8(dst, static_cast<uint8_t>(checksum >> 8));
  }
  dst->append(kProtectionReserved, '\0');
}

TListAnswer Refuse(uint16_t error) { return TListAnswer{error, ""}; }
TListAnswer Give(std::string block) { return TListAnswer{0, std::move(block)}; }

TListAnswer IdentityList(const TSimConfig& config, uint16_t list_id, uint16_t index) {
  const TIdentity& id = config.Health.Identity;
  if (list_id == 0x0011) {
    static constexpr uint16_t kIndexes[] = {1, 6, 7};
    return Give(Block(list_id, index, kRecordIdentity, 3, [&](size_t i, std::string* dst) {
      PutIdentityRecord(id, kIndexes[i], dst);
    }));
  }
  if (index != 1 && index != 6 && index != 7) return Refuse(kListIndexNotAvailable);
  return Give(Block(list_id, index, kRecordIdentity, 1,
                    [&](size_t, std::string* dst) { PutIdentityRecord(id, index, dst); }));
}

TListAnswer ComponentList(const TSimConfig& config, uint16_t list_id, uint16_t index) {
  const TIdentity& id = config.Health.Identity;
  if (list_id == 0x001C) {
    return Give(
        Block(list_id, index, kRecordComponent, std::size(kComponents),
              [&](size_t i, std::string* dst) { PutComponentRecord(id, kComponents[i], dst); }));
  }
  if (std::find(std::begin(kComponents), std::end(kComponents), index) == std::end(kComponents)) {
    return Refuse(kListIndexNotAvailable);
  }
  return Give(Block(list_id, index, kRecordComponent, 1,
                    [&](size_t, std::string* dst) { PutComponentRecord(id, index, dst); }));
}

TListAnswer LedList(const TSimConfig& config, uint16_t list_id, uint16_t index) {
  std::vector<TLedSetting> leds = Leds(config.Health);
  if (list_id == 0x0174) {
    // One LED, its ID in the index's low byte.
    std::erase_if(leds, [&](const TLedSetting& led) { return led.Id != (index & 0xFF); });
    if (leds.empty()) return Refuse(kListIndexNotAvailable);
  }
  return Give(Block(list_id, index, kRecordLed, leds.size(),
                    [&](size_t i, std::string* dst) { PutLed(leds[i], dst); }));
}

TListAnswer DiagList(const TSimConfig& config, uint16_t list_id, uint16_t index) {
  const std::vector<TDiagEntry>& entries = config.Health.Diagnostics;
  const size_t count = list_id == 0x01A0 ? std::min<size_t>(index, entries.size()) : entries.size();
  return Give(Block(list_id, index, kRecordDiag, count,
                    [&](size_t i, std::string* dst) { PutDiagRecord(entries[i], dst); }));
}

}  // namespace

bool ModelGivesList(TModel model, uint16_t list_id) {
  for (const TModelLists& row : kModelLists) {
    if (row.Model != model) continue;
    for (uint16_t given : row.Lists) {
      if (ListNumber(given) == ListNumber(list_id)) return true;
    }
  }
  return false;
}

TListAnswer BuildStatusList(const TSimConfig& config, uint16_t list_id, uint16_t index) {
  if (!ModelGivesList(config.Health.Model, list_id)) return Refuse(kListNotAvailable);
  switch (list_id) {
    case 0x0011:
    case 0x0111:
      return IdentityList(config, list_id, index);
    case 0x001C:
    case 0x011C:
      return ComponentList(config, list_id, index);
    case 0x0074:
    case 0x0174:
      return LedList(config, list_id, index);
    case 0x0424:
      return Give(Block(list_id, index, kRecordMode, 1,
                        [&](size_t, std::string* dst) { PutModeRecord(config, dst); }));
    case 0x00A0:
    case 0x01A0:
      return DiagList(config, list_id, index);
    case 0x0131:
      if (index != 1) return Refuse(kListIndexNotAvailable);
      return Give(Block(list_id, index, kRecordCommunication, 1,
                        [&](size_t, std::string* dst) { PutCommunicationRecord(config, dst); }));
    case 0x0132:
      if (index == 1) {
        return Give(Block(list_id, index, kRecordCommunication, 1, [&](size_t, std::string* dst) {
          PutCommunicationStatus(config.Health, dst);
        }));
      }
      if (index == 4) {
        return Give(Block(list_id, index, kRecordCommunication, 1,
                          [&](size_t, std::string* dst) { PutProtection(config.Health, dst); }));
      }
      return Refuse(kListIndexNotAvailable);
    default:
      return Refuse(kListNotAvailable);
  }
}

}  // namespace s7sim
