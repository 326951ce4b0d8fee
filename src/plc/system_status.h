#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The records of the controller's system status lists, decoded from the blocks the library reads
// (Cli_ReadSZL: list ID, index, record length, record count, then the records, numbers high byte
// first): pure functions over bytes, no printing. Each Decode function takes the whole block,
// checks that it holds the list it decodes with records as long as that list's records are (a
// longer record is read as far as this list's fields go), and returns false with *error saying
// why otherwise. Record layouts from the public system software documentation of the lists, as
// Wireshark's S7COMM dissector reads them.
namespace kelvarn {

// The header of a list block and its records, each `RecordLength` bytes.
struct TStatusList {
  uint16_t ListId = 0;
  uint16_t Index = 0;
  uint16_t RecordLength = 0;
  std::vector<std::string_view> Records;  // views into the block
};
// Reads a block whose records are at least `min_record` bytes: the header, then exactly record
// length x record count bytes. False with *error naming the list and what does not fit.
bool ParseStatusList(std::string_view block, size_t min_record, TStatusList* list,
                     std::string* error);

// A DATE_AND_TIME: eight BCD bytes, year (90..99 are 1990..1999, 00..89 are 2000..2089), month,
// day, hour, minute, second, the milliseconds' hundreds and tens, then their units (high nibble)
// and the weekday (low nibble, 1 = Sunday, 0 when the controller leaves it out).
struct TDateAndTime {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
  int Weekday = 0;
};
// False when a digit is above 9 or a field is out of its range.
bool DecodeDateAndTime(std::string_view bytes, TDateAndTime* at);
// "2023-05-06 07:08:09.250".
std::string DateAndTimeText(const TDateAndTime& at);

// ---- 0x0424: the current mode transition ----
struct TOperatingState {
  int Mode = 0;          // the mode now (the requested mode of the transition), 1..15
  int PreviousMode = 0;  // the mode before it
  uint16_t EventId = 0;  // the event of the transition (see DiagEventText)
  int32_t State = 0;     // Mode folded to a state, DROVIK_CPU_STATUS_* of the library
};
bool DecodeOperatingState(std::string_view block, TOperatingState* state, std::string* error);
// The mode's name as the documentation gives it: "RUN", "STOP (internal)", "STARTUP (cold
// restart)"; "mode 0x0E" for a code it does not name.
std::string ModeText(int mode);
// The state a mode folds to (DROVIK_CPU_STATUS_*; UNKNOWN for a code the table does not have).
int32_t ModeState(int mode);
// "RUN", "STARTUP", "HOLD", "STOP", "DEFECT" or "UNKNOWN".
const char* StateText(int32_t state);

// ---- 0x0074 (every LED) and 0x0174 (one LED) ----
struct TLed {
  int Id = 0;
  int Rack = 0;         // for the CPUs of a redundant system
  bool Master = false;  // ... the master CPU's LED
  bool On = false;
  int Flashing = 0;  // 0 not, 1 at 2 Hz, 2 at 0.5 Hz
};
bool DecodeLeds(std::string_view block, std::vector<TLed>* leds, std::string* error);
// The LED's name ("SF", "BUS1F"), or "LED 0xNN" for an ID the documentation does not name.
std::string LedName(int id);
// True for the LEDs that light up on a fault: SF (group error), INTF, EXTF, BAF (battery), the
// bus faults BUS1F to BUS3F, REDF (redundancy), IFM1F and IFM2F (interface modules), and the
// failure LEDs IF, UF, MF, CF, TF. Not MAINT (a maintenance demand), nor RUN, STOP and the rest.
bool IsFaultLed(int id);
// The fault LEDs that are on or flashing, in the list's order.
std::vector<TLed> LitFaultLeds(const std::vector<TLed>& leds);

// ---- 0x00A0 (the diagnostic buffer) and 0x01A0 (its newest entries) ----
struct TDiagEvent {
  uint16_t EventId = 0;
  std::string Information;  // the 10 bytes after the event ID, as the controller sent them
  std::string TimeBytes;    // the 8 bytes of the time stamp, as the controller sent them
  bool TimeValid = false;   // Time holds them decoded
  TDateAndTime Time;
};
// The entries newest first, as the controller lists them.
bool DecodeDiagBuffer(std::string_view block, std::vector<TDiagEvent>* events, std::string* error);

// ---- 0x0131 index 1: communication capabilities ----
struct TCommunicationLimits {
  int MaxPdu = 0;
  int MaxConnections = 0;
};
bool DecodeCommunicationLimits(std::string_view block, TCommunicationLimits* limits,
                               std::string* error);

// ---- 0x0132 index 1: communication status ----
struct TConnectionStatus {
  int ReservedPg = 0;   // kept for programming devices
  int ReservedOp = 0;   // kept for operator panels
  int UsedPg = 0;       // programming device connections in use
  int UsedOp = 0;       // operator panel connections in use
  int Configured = 0;   // configured S7 connections
  int Established = 0;  // ... of them established
  int Free = 0;         // connection resources free
  int FreeUsed = 0;     // free resources taken
  int Load = 0;         // the most communication load set, in %
  // The connections in use: programming devices, operator panels and configured ones.
  int InUse() const { return UsedPg + UsedOp + Established; }
};
bool DecodeConnectionStatus(std::string_view block, TConnectionStatus* status, std::string* error);

// ---- 0x0132 index 4: protection, mode switch, checksums ----
struct TProtection {
  int KeySwitchLevel = 0;  // 1..3
  int AssignedLevel = 0;   // 0..3, 0: no password assigned
  int Level = 0;           // the level in force, 1..3
  int ModeSwitch = 0;      // 0 undefined, 1 RUN, 2 RUN-P, 3 STOP, 4 MRES
  int RestartSwitch = 0;   // 0 none, 1 CRST, 2 WRST
  bool ChecksumsValid = false;
  // Hardware configuration 1 and 2, user program 1 and 2; low byte first on the wire.
  uint16_t Checksums[4] = {0, 0, 0, 0};
};
bool DecodeProtection(std::string_view block, TProtection* protection, std::string* error);
// "RUN", "RUN-P", "STOP", "MRES", or "undefined".
const char* ModeSwitchText(int position);

// ---- 0x0011/0x0111 (module identification) and 0x001C/0x011C (component identification) ----
struct TIdentity {
  std::string OrderNumber;       // of the module (index 1)
  std::string HardwareVersion;   // "V4.0.0" (index 6)
  std::string FirmwareVersion;   // "V3.2.8" (index 7)
  std::string PlantName;         // the name of the automation system (component 1)
  std::string ModuleName;        // component 2
  std::string PlantDesignation;  // component 3
  std::string Serial;            // component 5
  std::string ModuleTypeName;    // component 7
};
// Fills the order number and versions from a block of list 0x0011 or 0x0111; the other fields
// stay as they were.
bool DecodeModuleIdentity(std::string_view block, TIdentity* identity, std::string* error);
// Fills the names and the serial number from a block of list 0x001C or 0x011C; the other
// fields stay as they were.
bool DecodeComponentIdentity(std::string_view block, TIdentity* identity, std::string* error);

}  // namespace kelvarn
