#include "plc/diag_event_text.h"

#include <cctype>
#include <cstdio>

namespace kelvarn {
namespace {

struct TEventRow {
  uint16_t Id;
  const char* Text;
};

// The common events, in the words of the public system software documentation.
const TEventRow kEvents[] = {
    // Standard OB events: start requests.
    {0x1381, "Request for manual warm restart"},
    {0x1382, "Request for automatic warm restart"},
    {0x1383, "Request for manual hot restart"},
    {0x1384, "Request for automatic hot restart"},
    {0x1385, "Request for manual cold restart"},
    {0x1386, "Request for automatic cold restart"},
    // Synchronous errors: the user program.
    {0x2521, "BCD conversion error"},
    {0x2522, "Area length error when reading"},
    {0x2523, "Area length error when writing"},
    {0x2524, "Area error when reading"},
    {0x2525, "Area error when writing"},
    {0x2526, "Timer number error"},
    {0x2527, "Counter number error"},
    {0x2528, "Alignment error when reading"},
    {0x2529, "Alignment error when writing"},
    {0x2530, "Write error when accessing the DB"},
    {0x2531, "Write error when accessing the DI"},
    {0x2532, "Block number error when opening a DB"},
    {0x2533, "Block number error when opening a DI"},
    {0x2534, "Block number error when calling an FC"},
    {0x2535, "Block number error when calling an FB"},
    {0x253A, "DB not loaded"},
    {0x253C, "FC not loaded"},
    {0x253D, "SFC not loaded"},
    {0x253E, "FB not loaded"},
    {0x253F, "SFB not loaded"},
    {0x2942, "I/O access error, reading"},
    {0x2943, "I/O access error, writing"},
    // Asynchronous errors: time, program sequence, memory, modules and racks.
    {0x3501, "Cycle time exceeded"},
    {0x3502, "User interface (OB or FRB) request error"},
    {0x3503, "Delay too long processing a priority class"},
    {0x3505, "Time-of-day interrupt(s) skipped due to new clock setting"},
    {0x3506, "Time-of-day interrupt(s) skipped when changing to RUN after HOLD"},
    {0x3507, "Multiple OB request errors caused internal buffer overflow"},
    {0x3571, "Nesting depth too high in nesting levels"},
    {0x3572, "Nesting depth for master control relays too high"},
    {0x3573, "Nesting depth too high after synchronous errors"},
    {0x3574, "Nesting depth for block calls (U stack) too high"},
    {0x3575, "Nesting depth for block calls (B stack) too high"},
    {0x3576, "Local data allocation error"},
    {0x3578, "Unknown instruction"},
    {0x357A, "Jump instruction to target outside of the block"},
    {0x3582, "Memory error detected and corrected by operating system"},
    {0x3583, "Accumulation of detected and corrected memory errors"},
    {0x3587, "Multi-bit memory error detected and corrected"},
    {0x35A1, "User interface (OB or FRB) not found"},
    {0x35A2, "OB not loaded (started by SFC or operating system due to configuration)"},
    {0x35A3, "Error when operating system accesses a block"},
    {0x3842, "Module OK"},
    {0x3942, "Module error"},
    {0x3861, "Module/interface module inserted, module type OK"},
    {0x3961, "Module/interface module removed, cannot be addressed"},
    {0x3863, "Module/interface module plugged in, but wrong module type"},
    {0x3864, "Module/interface module plugged in, but causing problem (type ID unreadable)"},
    {0x3865, "Module plugged in, but error in module parameter assignment"},
    {0x3866, "Module can be addressed again, load voltage error removed"},
    {0x3966, "Module cannot be addressed, load voltage error"},
    {0x3921, "BATTF: failure on at least one backup battery of the central rack"},
    {0x3922, "BAF: failure of backup voltage on central rack"},
    {0x3923, "24 volt supply failure on central rack"},
    {0x39B1, "I/O access error when updating the process image input table"},
    {0x39B2, "I/O access error when transferring the process image to the output modules"},
    {0x38C1, "Expansion rack operational again (1 to 21), leaving state"},
    {0x39C1, "Expansion rack failure (1 to 21), entering state"},
    {0x39C3, "Distributed I/Os: master system failure entering state"},
    {0x38C4, "Distributed I/Os: station failure, leaving state"},
    {0x39C4, "Distributed I/Os: station failure, entering state"},
    {0x39CA, "PROFINET IO system failure"},
    {0x39CB, "PROFINET IO station failure"},
    {0x39CC, "PROFINET IO station error"},
    // Mode transitions and STOP causes.
    {0x4300, "Backed-up power on"},
    {0x4301, "Mode transition from STOP to STARTUP"},
    {0x4302, "Mode transition from STARTUP to RUN"},
    {0x4303, "STOP caused by stop switch being activated"},
    {0x4304, "STOP caused by PG STOP operation or by SFB 20 STOP"},
    {0x4305, "HOLD: breakpoint reached"},
    {0x4306, "HOLD: breakpoint exited"},
    {0x4307, "Memory reset started by PG operation"},
    {0x4308, "Memory reset started by switch setting"},
    {0x4309, "Memory reset started automatically (power on not backed up)"},
    {0x430A, "HOLD exited, transition to STOP"},
    {0x430D, "STOP caused by other CPU in multicomputing"},
    {0x430E, "Memory reset executed"},
    {0x430F, "STOP on the module due to STOP on a CPU"},
    {0x4318, "Start of CiR"},
    {0x4319, "CiR completed"},
    {0x4520, "DEFECTIVE: STOP not possible"},
    {0x4521, "DEFECTIVE: failure of instruction processing processor"},
    {0x4522, "DEFECTIVE: failure of clock chip"},
    {0x4523, "DEFECTIVE: failure of clock pulse generator"},
    {0x4524, "DEFECTIVE: failure of timer update function"},
    {0x4525, "DEFECTIVE: failure of multicomputing synchronization"},
    {0x4527, "DEFECTIVE: failure of I/O access monitoring"},
    {0x4528, "DEFECTIVE: failure of scan time monitoring"},
    {0x4530, "DEFECTIVE: memory test error in internal memory"},
    {0x4532, "DEFECTIVE: failure of core resources"},
    {0x4541, "STOP caused by priority class system"},
    {0x4542, "STOP caused by object management system"},
    {0x4543, "STOP caused by test functions"},
    {0x4544, "STOP caused by diagnostic system"},
    {0x4545, "STOP caused by communication system"},
    {0x4546, "STOP caused by CPU memory management"},
    {0x4547, "STOP caused by process image management"},
    {0x4548, "STOP caused by I/O management"},
    {0x4550, "DEFECTIVE: internal system error"},
    {0x4555, "No restart possible, monitoring time elapsed"},
    {0x4556, "STOP: memory reset request from communication system / due to data inconsistency"},
    {0x4562, "STOP caused by programming error (OB not loaded or not possible)"},
    {0x4563, "STOP caused by I/O access error (OB not loaded or not possible)"},
    {0x4567, "STOP caused by H event"},
    {0x4568, "STOP caused by time error (OB not loaded or not possible)"},
    {0x456A, "STOP caused by diagnostic interrupt (OB not loaded or not possible)"},
    {0x456B, "STOP caused by removing/inserting module (OB not loaded or not possible)"},
    {0x456C, "STOP caused by CPU hardware error (OB not loaded or not possible, or no FRB)"},
    {0x456D, "STOP caused by program sequence error (OB not loaded or not possible)"},
    {0x456E, "STOP caused by communication error (OB not loaded or not possible)"},
    {0x456F, "STOP caused by rack failure OB (OB not loaded or not possible)"},
    {0x4570, "STOP caused by process interrupt (OB not loaded or not possible)"},
    {0x4571, "STOP caused by nesting stack error"},
    {0x4572, "STOP caused by master control relay stack error"},
    {0x4573, "STOP caused by exceeding the nesting depth for synchronous errors"},
    {0x4574, "STOP caused by exceeding interrupt stack nesting depth in the priority class stack"},
    {0x4575, "STOP caused by exceeding block stack nesting depth in the priority class stack"},
    {0x4576, "STOP caused by error when allocating the local data"},
    {0x4578, "STOP caused by unknown opcode"},
    {0x457A, "STOP caused by code length error"},
    {0x457B, "STOP caused by DB not being loaded on on-board I/Os"},
    {0x457F, "STOP caused by STOP command"},
    {0x4580, "STOP: back-up buffer contents inconsistent (no transition to RUN)"},
    {0x4590, "STOP caused by overloading the internal functions"},
    {0x49A0, "STOP caused by parameter assignment error: start-up blocked"},
    {0x49A1, "STOP caused by parameter assignment error: memory reset request"},
    {0x49A2, "STOP caused by error in parameter modification: startup disabled"},
    {0x49A3, "STOP caused by error in parameter modification: memory reset request"},
    {0x49A4, "STOP: inconsistency in configuration data"},
    // Run-time events.
    {0x530D, "New startup information in the STOP mode"},
    {0x5311, "Startup despite Not Ready message from module(s)"},
    {0x5371, "Distributed I/Os: end of the synchronization with a DP master"},
    {0x5380, "Diagnostic buffer entries of interrupt and asynchronous errors disabled"},
    {0x5395, "Distributed I/Os: reset of a DP master"},
    {0x5961, "Parameter assignment error"},
    // Communication events: connections and the memory card.
    {0x6316, "Interface error when starting programmable controller"},
    {0x6390, "Formatting of Micro Memory Card complete"},
    {0x6500, "Connection ID exists twice on module"},
    {0x6501, "Connection resources inadequate"},
    {0x6502, "Error in the connection description"},
    {0x6521, "No memory submodule and no internal memory available"},
    {0x6522, "Illegal memory submodule: replace submodule and reset memory"},
    {0x6523, "Memory reset request due to error accessing submodule"},
    {0x6524, "Memory reset request due to error in block header"},
    {0x6526, "Memory reset request due to memory replacement"},
    {0x6527, "Memory replaced, therefore restart not possible"},
    {0x6528, "Object handling function in the STOP/HOLD mode, no restart possible"},
    {0x6529, "No startup possible during the load user program function"},
};

// The event classes (bits 12 to 15).
const char* const kClasses[16] = {
    "event",
    "standard OB event",
    "synchronous error",
    "asynchronous error",
    "mode transition",
    "run-time event",
    "communication event",
    "fail-safe or fault-tolerant system event",
    "standardized module diagnostic",
    "predefined user event",
    "user event",
    "user event",
    "event",
    "event",
    "event",
    "event of a module other than a CPU",
};

}  // namespace

std::string DiagEventText(uint16_t event_id) {
  for (const TEventRow& row : kEvents) {
    if (row.Id == event_id) return row.Text;
  }
  char text[96];
  const bool entering = (event_id & 0x0100) != 0;
  std::snprintf(text, sizeof text, "%s, event 0x%04X%s", kClasses[event_id >> 12], event_id,
                entering ? ", entering state" : ", leaving state");
  std::string result = text;
  result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
  return result;
}

}  // namespace kelvarn
