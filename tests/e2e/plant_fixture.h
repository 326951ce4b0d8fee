#pragma once

// A sensor directory whose profile names a simulated controller started for the test.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/sensor_runner.h"
#include "support/sim_process.h"

namespace kelvarn::e2e {

using TLines = std::vector<std::string>;

inline const TSensorRunner& Sensor() { return TSensorRunner::Get(); }

// The profile header for a controller at `address`.
inline std::string Header(const std::string& address, const std::string& type = "S7-300") {
  return "IP-Addr....: " + address +
         "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: " + type +
         "\r\nSPS-Profile: Plant1\r\nDescription: Boiler house\r\n";
}

// The CR LF lines of a text, without their breaks.
inline TLines Lines(const std::string& text) {
  TLines lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// How a run reads its entries: packed (the default) or one read per entry; Both runs both ways.
enum class TMode { Both, Packed, Single };

class TPlantTest : public ::testing::Test {
 protected:
  // Starts the controller with `sim_config` and writes the dialect record and the profile
  // Plant1.Prf with `entries`.
  void Plant(const std::string& sim_config, const std::string& entries,
             const std::string& dialect = "Xml", const std::string& type = "S7-300",
             const std::string& extra_header = "") {
    sim = std::make_unique<kelvarn::testing::TSimProcess>(sim_config);
    ASSERT_TRUE(sim->Started()) << sim->Error();
    dir.Write("Kelvarn.Dialect", dialect + "\r\n");
    dir.Write("Plant1.Prf", Header(sim->Address(), type) + extra_header + entries);
  }
  // Runs the sensor in the sensor directory; it must end on its own with exit code 0. In mode
  // Both it runs once with one read per entry and once packed, and the two must write the same
  // document and the same trace, byte for byte but for the time stamps; the packed run's result
  // and trace file stay. Faults that count the controller's jobs tell the two apart, so tests
  // of those name the one mode they expect.
  TRunResult Run(const TLines& args, int timeout_seconds = 60, TMode mode = TMode::Both) {
    if (mode != TMode::Both) return RunIn(mode, args, timeout_seconds);
    const TRunResult single = RunIn(TMode::Single, args, timeout_seconds);
    const std::string single_trace = StampsMasked(ReadFileBytes(TracePath()));
    TRunResult packed = RunIn(TMode::Packed, args, timeout_seconds);
    EXPECT_EQ(packed.Stdout, single.Stdout) << "packed and single reads differ";
    EXPECT_EQ(StampsMasked(ReadFileBytes(TracePath())), single_trace)
        << "packed and single reads trace differently";
    return packed;
  }
  TRunResult RunIn(TMode mode, const TLines& args, int timeout_seconds = 60) {
    TSensorRunner::TEnvironment environment;
    if (mode == TMode::Single) environment.emplace_back("KELVARN_SINGLE_READS", "1");
    TRunResult result = Sensor().Run(dir.Path(), args, timeout_seconds, environment);
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0);
    return result;
  }
  std::string TracePath() const { return dir.Path() + "/Profiler.Trc"; }
  // The trace file's bytes with every line's time stamp replaced by "hh:mm:ss".
  static std::string StampsMasked(const std::string& trace) {
    static const std::regex kStamp("(^|\r\n)[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
    return std::regex_replace(trace, kStamp, "$1hh:mm:ss ");
  }
  // The trace file's lines with their time stamps checked and removed.
  TLines TraceLines() {
    TLines lines;
    static const std::regex kStamp("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
    for (const std::string& line : Lines(ReadFileBytes(TracePath()))) {
      EXPECT_TRUE(std::regex_match(line.substr(0, 9), kStamp)) << line;
      lines.push_back(line.substr(9));
    }
    return lines;
  }
  TTempDir dir;
  std::unique_ptr<kelvarn::testing::TSimProcess> sim;
};

}  // namespace kelvarn::e2e
