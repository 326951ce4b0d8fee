#include "output/read_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvarn {
namespace {

TEST(GetLineTest, DataBlocksNameTheirBlock) {
  EXPECT_EQ(GetLine("MW", -1, 10, 2), "Get MW: Start=10, Items=2, Size=2");
  EXPECT_EQ(GetLine("DW", 10, 2, 2), "Get DBase=10,DW: Start=2, Items=2, Size=2");
  EXPECT_EQ(GetLine("DX", 0, 7, 1), "Get DBase=0,DX: Start=7, Items=1, Size=1");
  // Only the area letter decides: a block number passed with another area is not shown.
  EXPECT_EQ(GetLine("ED", 5, 4, 4), "Get ED: Start=4, Items=4, Size=4");
}

TEST(DumpLineTest, PairsPaddedToTheWidthOfTheLine) {
  struct TCase {
    std::vector<uint8_t> bytes;
    std::string line;
  } cases[] = {
      {{0x2A}, "DMP 2A  .. .. .. .. .. .. .. .. .. .. .. .. .."},
      {{0x12, 0x34}, "DMP 12 34  .. .. .. .. .. .. .. .. .. .. .. .."},
      {{0x41, 0xAA, 0x66, 0x0F}, "DMP 41 AA 66 0F  .. .. .. .. .. .. .. .. .. .."},
      {std::vector<uint8_t>(14, 0xFF), "DMP " +
                                           [] {
                                             std::string pairs;
                                             for (int i = 0; i < 14; ++i) pairs += "FF ";
                                             return pairs;
                                           }()},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DumpLine(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.line);
  }
  const uint8_t none[1] = {0};
  EXPECT_EQ(DumpLine(none, 0), "");
}

}  // namespace
}  // namespace kelvarn
