#include "output/prtg_lookup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kelvarn {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lookup files the Windows kit ships are the table's: a code, a name or a state changed in
// one and not the other fails here.
TEST(PrtgLookup, ShippedFilesAreTheTables) {
  int coded = 0;
  for (const THealthEntry& entry : HealthEntries()) {
    if (entry.Lookup.empty()) continue;
    ++coded;
    const std::string path = std::string(KELVARN_SOURCE_DIR) + "/packaging/lookups/" +
                             std::string(entry.Lookup) + ".ovl";
    EXPECT_EQ(FileBytes(path), PrtgLookupFile(entry)) << path;
  }
  EXPECT_GT(coded, 0);
  const std::string state = PrtgLookupFile(*FindHealthEntry("CPU.State"));
  EXPECT_NE(state.find("<ValueLookup id=\"kelvarn.cpu.state\" desiredValue=\"0\""),
            std::string::npos);
  EXPECT_NE(state.find("<SingleInt state=\"Error\" value=\"3\">stop</SingleInt>"),
            std::string::npos);
  EXPECT_NE(state.find("<SingleInt state=\"Ok\" value=\"0\">run</SingleInt>"), std::string::npos);
}

}  // namespace
}  // namespace kelvarn
