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
  // Runs the sensor in the sensor directory; it must end on its own with exit code 0.
  TRunResult Run(const TLines& args, int timeout_seconds = 60) {
    TRunResult result = Sensor().Run(dir.Path(), args, timeout_seconds);
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0);
    return result;
  }
  // The trace file's lines with their time stamps checked and removed.
  TLines TraceLines() {
    TLines lines;
    static const std::regex kStamp("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
    for (const std::string& line : Lines(ReadFileBytes(dir.Path() + "/Profiler.Trc"))) {
      EXPECT_TRUE(std::regex_match(line.substr(0, 9), kStamp)) << line;
      lines.push_back(line.substr(9));
    }
    return lines;
  }
  TTempDir dir;
  std::unique_ptr<kelvarn::testing::TSimProcess> sim;
};

}  // namespace kelvarn::e2e
