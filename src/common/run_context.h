#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/dialect.h"
#include "common/entry_table.h"
#include "common/profile.h"
#include "common/run_budget.h"
#include "platform/platform.h"

namespace kelvarn {

class TS7Client;
class TDocumentWriter;

// The one record of run-wide state: what start-up and the profile settle for the whole run, and
// what the steps of a scan need across each other (the client, the document's counters, the
// trace). What one entry yields travels as a value from step to step, never through here.
struct TRunContext : TProfile {
  // Start-up.
  std::string StartDir;
  std::string Params;
  std::string SensorDir;
  TDialect Dialect = dlXml;
  // A dialect the caller names in the environment, which overrides the dialect record.
  std::optional<TDialect> ForcedDialect;
  std::string ProfilePath;
  // The profile's bytes come on standard input (KELVARN_PROFILE_STDIN=1); ProfilePath still names
  // it in every message.
  bool ProfileFromStdin = false;
  std::string AreaFilter;
  std::string ScanFilter;
  bool TraceOn = false;
  std::string ProgramName;
  std::string Version;
  std::string BuildDate;

  // The profile's header values and entries are the TProfile part of the record.

  // Run sequence.
  TS7Client* Client = nullptr;  // owned by the run sequence

  // The result document: an error was reported (no summary then), channels written so far, and
  // the writer of the run's dialect (made at the first document operation).
  bool ErrorSeen = false;
  int32_t ChannelCount = 0;
  std::shared_ptr<TDocumentWriter> Document;

  // When the run began (by the platform's steady clock), and the time budget of its controller
  // exchanges, counted from then.
  std::chrono::steady_clock::time_point RunStart{};
  std::chrono::milliseconds BudgetLimit = kRunBudget;
  // One read per entry instead of packed reads (set at start-up, for diagnosis).
  bool SingleReads = false;

  // Services of the process: the operating system and the open trace file.
  TPlatform* Os = nullptr;
  std::unique_ptr<TTextWriter> TraceFile;
};

}  // namespace kelvarn
