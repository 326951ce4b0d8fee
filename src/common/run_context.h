#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/dialect.h"
#include "common/entry_table.h"
#include "common/plugin_result.h"
#include "platform/platform.h"

namespace kelvarn {

class TS7Client;

// The one record of run-wide state: what start-up and the profile settle for the whole run, and
// what the steps of a scan need across each other (the client, the document's counters, the
// trace). What one entry yields travels as a value from step to step, never through here.
struct TRunContext {
  // Start-up.
  std::string StartDir;
  std::string Params;
  std::string SensorDir;
  TDialect Dialect = dlXml;
  std::string ProfilePath;
  std::string AreaFilter;
  std::string ScanFilter;
  bool TraceOn = false;
  std::string ProgramName;
  std::string Version;
  std::string BuildDate;

  // Profile header values, empty until the profile is read.
  std::string IpText;
  std::string RackText;
  std::string SlotText;
  std::string PlcType;
  std::string LocalTsapText;
  std::string RemoteTsapText;
  std::string ProfileName;
  std::string Description;
  uint16_t ConnType = 1;
  TEntryTable Entries;

  // Run sequence.
  int32_t Rack = 0;
  int32_t Slot = 0;
  std::string PlcAddress;
  TS7Client* Client = nullptr;  // owned by the run sequence

  // The result document: an error was reported (no summary then), channels written so far.
  bool ErrorSeen = false;
  int32_t ChannelCount = 0;
  // The Nagios dialect writes its document when the run ends; until then it gathers here.
  TPluginResult Plugin;

  // When the run began: the time budget of its controller exchanges counts from here.
  std::chrono::steady_clock::time_point RunStart = std::chrono::steady_clock::now();

  // Services of the process: the operating system and the open trace file.
  TPlatform* Os = nullptr;
  std::unique_ptr<TTextWriter> TraceFile;
};

}  // namespace kelvarn
