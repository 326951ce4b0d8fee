#include "plc/system_status.h"

#include <algorithm>
#include <cstdio>

#include "s7/include/drovik.h"

namespace kelvarn {
namespace {

constexpr size_t kHeaderSize = 8;

uint16_t Word(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(bytes[at]) << 8) |
                               static_cast<uint8_t>(bytes[at + 1]));
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFF);
  return text;
}

// Parses a block of list `number` (its low byte, whatever the extract) with records of at least
// `min_record` bytes; `index`, when not negative, is the index the block must have.
bool ParseList(std::string_view block, uint8_t number, int index, size_t min_record,
               TStatusList* list, std::string* error) {
  if (!ParseStatusList(block, min_record, list, error)) return false;
  if ((list->ListId & 0xFF) != number || (index >= 0 && list->Index != index)) {
    *error = "list " + Hex4(list->ListId) + " index " + Hex4(list->Index) + " where list " +
             Hex4(number) + (index >= 0 ? " index " + Hex4(static_cast<unsigned>(index)) : "") +
             " was expected";
    return false;
  }
  return true;
}

bool FromBcd(uint8_t byte, int* value) {
  const int high = byte >> 4, low = byte & 0x0F;
  if (high > 9 || low > 9) return false;
  *value = high * 10 + low;
  return true;
}

// A text field: up to the first 00 byte, trailing blanks dropped.
std::string TextField(std::string_view bytes) {
  std::string text(bytes.substr(0, bytes.find('\0')));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A version as the identification records give it: "V" and the first number in one word, the
// second and third in the next. A module's version (index 1) is one number.
std::string VersionText(uint16_t first, uint16_t rest) {
  char text[32];
  if ((first >> 8) == 'V') {
    std::snprintf(text, sizeof text, "V%u.%u.%u", first & 0xFFu, rest >> 8, rest & 0xFFu);
  } else {
    std::snprintf(text, sizeof text, "%u", first);
  }
  return text;
}

struct TModeRow {
  int Mode;
  const char* Text;
  int32_t State;
};

// The mode codes of list 0x0424 and the state each folds to, the same fold as the library's
// Cli_GetPlcStatus.
const TModeRow kModes[] = {
    {0x01, "STOP (update)", DROVIK_CPU_STATUS_STOP},
    {0x02, "STOP (memory reset)", DROVIK_CPU_STATUS_STOP},
    {0x03, "STOP (self initialization)", DROVIK_CPU_STATUS_STOP},
    {0x04, "STOP (internal)", DROVIK_CPU_STATUS_STOP},
    {0x05, "STARTUP (warm restart)", DROVIK_CPU_STATUS_STARTUP},
    {0x06, "STARTUP (cold restart)", DROVIK_CPU_STATUS_STARTUP},
    {0x07, "STARTUP (hot restart)", DROVIK_CPU_STATUS_STARTUP},
    {0x08, "RUN", DROVIK_CPU_STATUS_RUN},
    {0x09, "RUN (redundant)", DROVIK_CPU_STATUS_RUN},
    {0x0A, "HOLD", DROVIK_CPU_STATUS_HOLD},
    {0x0B, "LINK-UP", DROVIK_CPU_STATUS_STARTUP},
    {0x0C, "UPDATE", DROVIK_CPU_STATUS_STARTUP},
    {0x0D, "DEFECT", DROVIK_CPU_STATUS_DEFECT},
};

struct TLedRow {
  int Id;
  const char* Name;
  bool Fault;
};

// The LED IDs of lists 0x0074 and 0x0019 as the documentation names them, and whether the LED
// shows a fault.
const TLedRow kLeds[] = {
    {0x01, "SF", true},     {0x02, "INTF", true},   {0x03, "EXTF", true},   {0x04, "RUN", false},
    {0x05, "STOP", false},  {0x06, "FRCE", false},  {0x07, "CRST", false},  {0x08, "BAF", true},
    {0x09, "USR", false},   {0x0A, "USR1", false},  {0x0B, "BUS1F", true},  {0x0C, "BUS2F", true},
    {0x0D, "REDF", true},   {0x0E, "MSTR", false},  {0x0F, "RACK0", false}, {0x10, "RACK1", false},
    {0x11, "RACK2", false}, {0x12, "IFM1F", true},  {0x13, "IFM2F", true},  {0x14, "BUS3F", true},
    {0x15, "MAINT", false}, {0x16, "DC24V", false}, {0x80, "IF", true},     {0x81, "UF", true},
    {0x82, "MF", true},     {0x83, "CF", true},     {0x84, "TF", true},
};

const TLedRow* FindLed(int id) {
  for (const TLedRow& row : kLeds) {
    if (row.Id == id) return &row;
  }
  return nullptr;
}

}  // namespace

bool ParseStatusList(std::string_view block, size_t min_record, TStatusList* list,
                     std::string* error) {
  if (block.size() < kHeaderSize) {
    *error = "a status list of " + std::to_string(block.size()) + " bytes has no header";
    return false;
  }
  TStatusList out;
  out.ListId = Word(block, 0);
  out.Index = Word(block, 2);
  out.RecordLength = Word(block, 4);
  const size_t count = Word(block, 6);
  const std::string name = "list " + Hex4(out.ListId) + " index " + Hex4(out.Index);
  if (block.size() - kHeaderSize != size_t{out.RecordLength} * count) {
    *error = name + ": " + std::to_string(count) + " records of " +
             std::to_string(out.RecordLength) + " bytes do not fit its " +
             std::to_string(block.size() - kHeaderSize) + " bytes";
    return false;
  }
  if (count > 0 && out.RecordLength < min_record) {
    *error = name + ": records of " + std::to_string(out.RecordLength) + " bytes, not the " +
             std::to_string(min_record) + " of its fields";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    out.Records.push_back(block.substr(kHeaderSize + i * out.RecordLength, out.RecordLength));
  }
  *list = std::move(out);
  return true;
}

bool DecodeDateAndTime(std::string_view bytes, TDateAndTime* at) {
  if (bytes.size() != 8) return false;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  TDateAndTime out;
  int year = 0, ms_high = 0;
  if (!FromBcd(byte(0), &year) || !FromBcd(byte(1), &out.Month) || !FromBcd(byte(2), &out.Day) ||
      !FromBcd(byte(3), &out.Hour) || !FromBcd(byte(4), &out.Minute) ||
      !FromBcd(byte(5), &out.Second) || !FromBcd(byte(6), &ms_high) || (byte(7) >> 4) > 9) {
    return false;
  }
  out.Year = year < 90 ? 2000 + year : 1900 + year;
  out.Millisecond = ms_high * 10 + (byte(7) >> 4);
  out.Weekday = byte(7) & 0x0F;
  if (out.Month < 1 || out.Month > 12 || out.Day < 1 || out.Day > 31 || out.Hour > 23 ||
      out.Minute > 59 || out.Second > 59 || out.Weekday > 7) {
    return false;
  }
  *at = out;
  return true;
}

std::string DateAndTimeText(const TDateAndTime& at) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", at.Year, at.Month, at.Day,
                at.Hour, at.Minute, at.Second, at.Millisecond);
  return text;
}

bool DecodeOperatingState(std::string_view block, TOperatingState* state, std::string* error) {
  TStatusList list;
  if (!ParseList(block, 0x24, -1, 4, &list, error)) return false;
  if (list.Records.empty()) {
    *error = "list " + Hex4(list.ListId) + " holds no mode transition";
    return false;
  }
  const std::string_view record = list.Records[0];
  const uint8_t modes = static_cast<uint8_t>(record[3]);
  TOperatingState out;
  out.EventId = Word(record, 0);
  out.Mode = modes & 0x0F;
  out.PreviousMode = modes >> 4;
  out.State = ModeState(out.Mode);
  *state = out;
  return true;
}

std::string ModeText(int mode) {
  for (const TModeRow& row : kModes) {
    if (row.Mode == mode) return row.Text;
  }
  char text[16];
  std::snprintf(text, sizeof text, "mode 0x%02X", static_cast<unsigned>(mode) & 0xFF);
  return text;
}

int32_t ModeState(int mode) {
  for (const TModeRow& row : kModes) {
    if (row.Mode == mode) return row.State;
  }
  return DROVIK_CPU_STATUS_UNKNOWN;
}

const char* StateText(int32_t state) {
  switch (state) {
    case DROVIK_CPU_STATUS_RUN:
      return "RUN";
    case DROVIK_CPU_STATUS_STARTUP:
      return "STARTUP";
    case DROVIK_CPU_STATUS_HOLD:
      return "HOLD";
    case DROVIK_CPU_STATUS_STOP:
      return "STOP";
    case DROVIK_CPU_STATUS_DEFECT:
      return "DEFECT";
    default:
      return "UNKNOWN";
  }
}

bool DecodeLeds(std::string_view block, std::vector<TLed>* leds, std::string* error) {
  TStatusList list;
  if (!ParseList(block, 0x74, -1, 4, &list, error)) return false;
  std::vector<TLed> out;
  for (std::string_view record : list.Records) {
    TLed led;
    const uint8_t place = static_cast<uint8_t>(record[0]);
    led.Rack = place & 0x07;
    led.Master = (place & 0x08) != 0;
    led.Id = static_cast<uint8_t>(record[1]);
    led.On = record[2] != 0;
    led.Flashing = static_cast<uint8_t>(record[3]);
    out.push_back(led);
  }
  *leds = std::move(out);
  return true;
}

std::string LedName(int id) {
  if (const TLedRow* row = FindLed(id)) return row->Name;
  char text[16];
  std::snprintf(text, sizeof text, "LED 0x%02X", static_cast<unsigned>(id) & 0xFF);
  return text;
}

bool IsFaultLed(int id) {
  const TLedRow* row = FindLed(id);
  return row != nullptr && row->Fault;
}

std::vector<TLed> LitFaultLeds(const std::vector<TLed>& leds) {
  std::vector<TLed> lit;
  std::copy_if(leds.begin(), leds.end(), std::back_inserter(lit),
               [](const TLed& led) { return IsFaultLed(led.Id) && (led.On || led.Flashing != 0); });
  return lit;
}

bool DecodeDiagBuffer(std::string_view block, std::vector<TDiagEvent>* events, std::string* error) {
  TStatusList list;
  if (!ParseList(block, 0xA0, -1, 20, &list, error)) return false;
  std::vector<TDiagEvent> out;
  for (std::string_view record : list.Records) {
    TDiagEvent event;
    event.EventId = Word(record, 0);
    event.Information = std::string(record.substr(2, 10));
    event.TimeBytes = std::string(record.substr(12, 8));
    event.TimeValid = DecodeDateAndTime(event.TimeBytes, &event.Time);
    out.push_back(std::move(event));
  }
  *events = std::move(out);
  return true;
}

bool DecodeCommunicationLimits(std::string_view block, TCommunicationLimits* limits,
                               std::string* error) {
  TStatusList list;
  if (!ParseList(block, 0x31, 1, 6, &list, error)) return false;
  if (list.Records.empty()) {
    *error = "list " + Hex4(list.ListId) + " index 0x0001 holds no record";
    return false;
  }
  limits->MaxPdu = Word(list.Records[0], 2);
  limits->MaxConnections = Word(list.Records[0], 4);
  return true;
}

bool DecodeConnectionStatus(std::string_view block, TConnectionStatus* status, std::string* error) {
  TStatusList list;
  if (!ParseList(block, 0x32, 1, 20, &list, error)) return false;
  if (list.Records.empty()) {
    *error = "list " + Hex4(list.ListId) + " index 0x0001 holds no record";
    return false;
  }
  const std::string_view r = list.Records[0];
  TConnectionStatus out;
  out.ReservedPg = Word(r, 2);
  out.ReservedOp = Word(r, 4);
  out.UsedPg = Word(r, 6);
  out.UsedOp = Word(r, 8);
  out.Configured = Word(r, 10);
  out.Established = Word(r, 12);
  out.Free = Word(r, 14);
  out.FreeUsed = Word(r, 16);
  out.Load = Word(r, 18);
  *status = out;
  return true;
}

bool DecodeProtection(std::string_view block, TProtection* protection, std::string* error) {
  TStatusList list;
  if (!ParseList(block, 0x32, 4, 24, &list, error)) return false;
  if (list.Records.empty()) {
    *error = "list " + Hex4(list.ListId) + " index 0x0004 holds no record";
    return false;
  }
  const std::string_view r = list.Records[0];
  TProtection out;
  out.KeySwitchLevel = Word(r, 2);
  out.AssignedLevel = Word(r, 4);
  out.Level = Word(r, 6);
  out.ModeSwitch = Word(r, 8);
  out.RestartSwitch = Word(r, 10);
  out.ChecksumsValid = Word(r, 14) != 0;
  for (size_t i = 0; i < 4; ++i) {
    // Low byte first, unlike the other numbers of the lists.
    out.Checksums[i] = static_cast<uint16_t>(static_cast<uint8_t>(r[16 + 2 * i]) |
                                             (static_cast<uint8_t>(r[17 + 2 * i]) << 8));
  }
  *protection = out;
  return true;
}

const char* ModeSwitchText(int position) {
  static const char* const kPositions[] = {"undefined", "RUN", "RUN-P", "STOP", "MRES"};
  return position >= 0 && position <= 4 ? kPositions[position] : "undefined";
}

bool DecodeModuleIdentity(std::string_view block, TIdentity* identity, std::string* error) {
  TStatusList list;
  if (!ParseList(block, 0x11, -1, 28, &list, error)) return false;
  for (std::string_view record : list.Records) {
    const uint16_t index = Word(record, 0);
    const uint16_t first = Word(record, 24), rest = Word(record, 26);
    if (index == 1) identity->OrderNumber = TextField(record.substr(2, 20));
    if (index == 6) identity->HardwareVersion = VersionText(first, rest);
    if (index == 7) identity->FirmwareVersion = VersionText(first, rest);
  }
  return true;
}

bool DecodeComponentIdentity(std::string_view block, TIdentity* identity, std::string* error) {
  TStatusList list;
  if (!ParseList(block, 0x1C, -1, 34, &list, error)) return false;
  for (std::string_view record : list.Records) {
    // The index's low byte names the component; the high byte the rack of a redundant CPU.
    const uint8_t component = static_cast<uint8_t>(record[1]);
    const std::string_view text = record.substr(2, 32);
    switch (component) {
      case 1:
        identity->PlantName = TextField(text.substr(0, 24));
        break;
      case 2:
        identity->ModuleName = TextField(text.substr(0, 24));
        break;
      case 3:
        identity->PlantDesignation = TextField(text);
        break;
      case 5:
        identity->Serial = TextField(text.substr(0, 24));
        break;
      case 7:
        identity->ModuleTypeName = TextField(text);
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace kelvarn
