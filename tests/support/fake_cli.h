#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "s7/include/drovik.h"

// A scripted stand-in for the S7 library's Cli_ functions, linked into the unit tests in place of
// the real library. It records every call in order and answers from a script, so that paths no
// wire can produce (an exception from the clock read, an error text that cannot be had, a
// connection that reports success but is not connected) can be driven.
namespace kelvarn::testing {

struct TFakeCli {
  // Every call, e.g. "Create", "ConnectTo 192.168.0.10 0 2", "MBRead 10 2", "Destroy".
  std::vector<std::string> Calls;

  // Results of successive ConnectTo / Connect calls; 0 once the queue is empty.
  std::deque<int> ConnectResults;
  // Flags reported by successive GetConnected calls; when empty, connected after a 0 result.
  std::deque<int32_t> ConnectedFlags;
  int GetConnectedResult = 0;
  int32_t PduRequested = 480;
  int32_t PduNegotiated = 240;

  // Bytes of the areas by letter (E, A, M; Z counters and T timers, two bytes each) or "DB<n>";
  // reads outside them fail with ReadFailure.
  std::map<std::string, std::vector<uint8_t>> Areas;
  // Result codes for reads, keyed like Areas plus ":" and a byte address (the number of a counter
  // or timer), e.g. "M:20", "Z:5": a read whose bytes cover that address gives the code.
  std::map<std::string, int> ReadResults;
  int ReadFailure = 0x00500000;
  // Job results of successive jobs (of ReadItems, or one by one of ReadJobs); 0 (each item read
  // like a single read) once empty.
  std::deque<int> ReadItemsResults;
  // The parallel jobs GetParallelJobs reports as granted.
  int32_t ParallelJobs = 1;

  // Every read (single or of items) throws std::bad_alloc, as memory running out in the sensor's
  // own code around a read would.
  bool ReadThrows = false;

  // System status list blocks (header and records) by list ID and index; a list not here fails
  // with ListFailure. Cli_GetPlcStatus answers PlcStatus with PlcStatusResult.
  std::map<std::pair<int, int>, std::string> Lists;
  int ListFailure = 0x6D401;
  int32_t PlcStatus = DROVIK_CPU_STATUS_RUN;
  int PlcStatusResult = 0;

  DrovikCalendar Clock{9, 5, 8, 18, 0, 122, 2, 17, 0};  // 18.01.2022 08:05:09
  int ClockResult = 0;
  bool ClockThrows = false;

  // Texts by code; an unknown code makes Cli_ErrorText fail.
  std::map<int, std::string> ErrorTexts;
  // When set, Cli_ErrorText fills the whole buffer without a NUL.
  bool ErrorTextUnterminated = false;
};

// The script in force; reset it at the start of each test.
TFakeCli& FakeCli();
void ResetFakeCli();

}  // namespace kelvarn::testing
