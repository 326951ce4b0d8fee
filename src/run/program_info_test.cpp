#include "run/program_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "output/dialects.h"

namespace kelvarn {
namespace {

// The help names the dialects from the dialect table, in its paragraph on KELVARN_DIALECT,
// wrapped as the help's other lines are.
TEST(ProgramInfoTest, HelpNamesEveryDialectOfTheTable) {
  const std::optional<std::string> help = ProgramInfo("--help", "\n");
  ASSERT_TRUE(help.has_value());
  // The lines joined back into running text.
  std::string text;
  std::istringstream lines(*help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 90u) << line;
    text += line + " ";
  }
  EXPECT_NE(text.find("instead of the dialect record (" + DialectWordList() + ");"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kelvarn
