// What the simulated controller serves and how it misbehaves, and the config file that says so.
//
// The file is plain text, one "key value..." line each; words are separated by blanks or tabs;
// "#" starts a comment that runs to the end of the line; blank lines are ignored; keys are lower
// case. A file starts from the default config (below) and each line changes it, so a file only
// names what differs. Numbers are decimal or hex with "0x"; byte values are two hex digits.
//
//   rack R                  accept a called TSAP of connection type 1..3 (high byte) with
//   slot S                  rack * 32 + slot (low byte); default rack 0, slot 2
//   local_tsap 01.00        accept only this calling TSAP and ...
//   remote_tsap 02.00       ... this called TSAP (LOGO! and gateways), given as the client
//                           names them; both lines switch from rack/slot to TSAP checking.
//                           Also "0100" or "0x0100".
//   tsap_reject dr|close    how a connection request with the wrong TSAPs is turned away: a COTP
//                           disconnect request with reason 0x88 (default), or a plain close
//   pdu N                   the largest PDU granted in the setup (default 240; 64..960); the
//                           client's smaller wish wins
//   parallel_jobs N         the most jobs the client may keep in flight (1..64, default 1): the
//                           setup grants the smaller of the client's wish and N in both AmQ
//                           fields, and a client that keeps more jobs unanswered than granted
//                           is disconnected (see session.h)
//   E SIZE                  size of the process inputs in bytes (also I)
//   A SIZE                  size of the process outputs (also Q)
//   M SIZE                  size of the flags
//   db N SIZE               data block N (1..65535) with SIZE bytes; "db N missing" removes it
//   counters N              how many counters (Z0..) exist, 0..32767 (default 256)
//   timers N                how many timers (T0..) exist, 0..32767 (default 256)
//   set E OFFSET HH HH ..   bytes from OFFSET of an area (also A, M); "set DB N OFFSET HH .."
//                           for a data block, which must be defined first; "set Z N HH HH .."
//                           (also C) and "set T N HH HH .." the 2-byte words of counters or
//                           timers from number N, high byte first, e.g. "set Z 5 00 42" (the
//                           count 42 in BCD), "set T 3 21 20" (120 s: time base 1 s, BCD 120)
//   clock YYYY-MM-DD HH:MM:SS[.mmm]   the controller clock, fixed (years 1990..2089)
//   clock invalid           the clock answer carries BCD fields that form no date (month 13,
//                           day 32, hour 25, minute and second 61)
//   clock error             the clock answer carries the error code 0xDC01 and no time
//
// What the controller says about itself through its system status lists (model, state, LEDs,
// diagnostic buffer, connections, identity): see health.h for their keys.
//
// Faults: see faults.h for their keys.
//
// Sizes are at most 65535 bytes. Every area (and every defined block) starts filled with the
// pattern of memory.h; "set" lines overwrite single bytes.
//
// Without a file the controller serves rack 0 slot 2, PDU 240, 1024 bytes each of E, A and M,
// DB1..DB10 of 1024 bytes, 256 counters and 256 timers, and the clock 2022-01-18 08:05:09.000
// (a Tuesday); no faults.
#ifndef S7SIM_CONFIG_H
#define S7SIM_CONFIG_H

#include <cstdint>
#include <string>
#include <string_view>

#include "s7sim/faults.h"
#include "s7sim/health.h"
#include "s7sim/memory.h"
#include "s7sim/numbers.h"

namespace s7sim {

enum class TClockMode { Fixed, Invalid, Error };

struct TClockSetting {
  TClockMode Mode = TClockMode::Fixed;
  TDateTime At;  // the time a fixed clock shows
};

enum class TTsapReject { DisconnectRequest, Close };

struct TSimConfig {
  int Rack = 0;
  int Slot = 2;
  bool CheckTsaps = false;  // true: LocalTsap and RemoteTsap instead of rack and slot
  uint16_t LocalTsap = 0;
  uint16_t RemoteTsap = 0;
  TTsapReject TsapReject = TTsapReject::DisconnectRequest;
  int PduLength = 240;
  int ParallelJobs = 1;  // the most parallel jobs (AmQ) granted in the setup
  TMemory Memory;
  TClockSetting Clock;
  THealth Health;
  TSimFaults Faults;
};

// The config used without a file (see above).
TSimConfig DefaultConfig();

// Applies the lines of `text` to *config. Returns false with *error naming the line number and
// the problem at the first bad line; *config may then be partly changed.
bool ParseConfig(std::string_view text, TSimConfig* config, std::string* error);

// Reads a config file on top of the default config. False with *error when the file cannot be
// read or has a bad line.
bool LoadConfigFile(const std::string& path, TSimConfig* config, std::string* error);

// True when a connection request with these TSAPs is accepted.
bool AcceptsTsaps(const TSimConfig& config, uint16_t calling_tsap, uint16_t called_tsap);

}  // namespace s7sim

#endif  // S7SIM_CONFIG_H
