// What the simulated controller says about itself through its system status lists, and the
// config lines that set it.
//
//   model NAME              s7-300 (default), s7-400, s7-1200, s7-1500 or logo: the lists the
//                           controller gives (status_lists.h) and a default identity of the model;
//                           write it before the identity lines, which it resets
//   state MODE [EVENT]      the operating mode: run (default), startup, hold, stop, defect, or a
//                           mode code 1..15; EVENT the event ID of the transition into it (default
//                           per mode: run 0x4302, startup 0x4301, hold 0x4305, stop 0x4304,
//                           defect 0x4550); the previous mode follows from it (run after startup,
//                           startup after stop, the others after run)
//   mode_switch POS         the mode switch: run (default), run-p, stop, mres or none
//   protection LEVEL        the protection level in force, 1..3 (default 1)
//   led NAME STATE          an LED (SF, INTF, EXTF, RUN, STOP, FRCE, CRST, BAF, USR, USR1, BUS1F,
//                           BUS2F, REDF, MSTR, RACK0..RACK2, IFM1F, IFM2F, BUS3F, MAINT, DC24V, or
//                           an LED ID 1..255): on, off, flash (2 Hz) or flash_slow (0.5 Hz). The
//                           controller shows SF, INTF, EXTF, BUS1F, MAINT, RUN, STOP and FRCE;
//                           RUN and STOP follow the state (RUN on in RUN, flashing in STARTUP; STOP
//                           on otherwise) unless a line sets them
//   diag EVENT YYYY-MM-DD HH:MM:SS[.mmm]
//                           a diagnostic buffer entry; the lines in the order written, newest
//                           first. The first diag line of a file replaces the default buffer
//                           (0x4302 at 2022-01-18 07:58:30, 0x4301 at 07:58:29.500, 0x1381 at
//                           07:58:29.200)
//   connections USED MAX    connections in use and the most the controller takes (default 1 16)
//   checksums HW1 HW2 PROG1 PROG2
//                           the checksums of the hardware configuration and the user program,
//                           numbers 0..0xFFFF (default 0x1A2B 0x3C4D 0x5E6F 0x7A8B)
//   order_number TEXT       the order number, up to 20 characters
//   firmware Va.b.c         the firmware version, each number 0..255
//   module_name TEXT        the module's name, up to 24 characters
//   plant_name TEXT         the name of the automation system, up to 24 characters
//   serial TEXT             the serial number, up to 24 characters
// TEXT is the rest of the line, its words joined by single blanks.
#ifndef S7SIM_HEALTH_H
#define S7SIM_HEALTH_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "s7sim/numbers.h"

namespace s7sim {

enum class TModel { S7_300, S7_400, S7_1200, S7_1500, Logo };

// The IDs of the LEDs that follow the state unless a line sets them.
inline constexpr uint8_t kRunLed = 0x04;
inline constexpr uint8_t kStopLed = 0x05;

// An LED as list 0x0074 gives it.
struct TLedSetting {
  uint8_t Id = 0;
  uint8_t On = 0;        // 0 off, 1 on
  uint8_t Flashing = 0;  // 0 not, 1 at 2 Hz, 2 at 0.5 Hz
};

struct TDiagEntry {
  uint16_t EventId = 0;
  TDateTime At;
};

// The identity lists 0x0011 and 0x001C give.
struct TIdentity {
  std::string OrderNumber;
  uint8_t Firmware[3] = {0, 0, 0};  // Va.b.c
  uint8_t Hardware[3] = {0, 0, 0};
  std::string ModuleName;
  std::string ModuleTypeName;
  std::string PlantName;
  std::string Serial;
};

struct THealth {
  TModel Model = TModel::S7_300;
  uint8_t Mode = 0x08;          // the current mode's code
  uint8_t PreviousMode = 0x05;  // the mode before it
  uint16_t ModeEvent = 0x4302;  // the event ID of the transition
  uint16_t ModeSwitch = 1;      // 0 none, 1 RUN, 2 RUN-P, 3 STOP, 4 MRES
  uint16_t Protection = 1;
  std::vector<TLedSetting> Leds;  // in the order the controller lists them
  bool RunLedSet = false;         // RUN and STOP were set by a line, not by the state
  bool StopLedSet = false;
  std::vector<TDiagEntry> Diagnostics;  // newest first
  bool DiagnosticsSet = false;          // a diag line has replaced the default buffer
  uint16_t ConnectionsInUse = 1;
  uint16_t ConnectionsMax = 16;
  uint16_t Checksums[4] = {0x1A2B, 0x3C4D, 0x5E6F, 0x7A8B};
  TIdentity Identity;
};

// The health of the default config: an S7-300 in RUN.
THealth DefaultHealth();

// Applies one config line whose key names a health fact. Returns false with *error set when the
// key is one but its arguments are wrong; *known is false when the key is none.
bool ParseHealthLine(std::string_view key, const std::vector<std::string>& args, THealth* health,
                     bool* known, std::string* error);

}  // namespace s7sim

#endif  // S7SIM_HEALTH_H
