#include "output/read_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvarn {
namespace {

TEST(GetLineTest, DataBlocksNameTheirBlock) {
  EXPECT_EQ(GetLine("MW", -1, 10, 2, 2), "Get MW: Start=10, Items=2, Size=2");
  EXPECT_EQ(GetLine("DW", 10, 2, 2, 2), "Get DBase=10,DW: Start=2, Items=2, Size=2");
  EXPECT_EQ(GetLine("DX", 0, 7, 1, 1), "Get DBase=0,DX: Start=7, Items=1, Size=1");
  // Only the area letter decides: a block number passed with another area is not shown.
  EXPECT_EQ(GetLine("ED", 5, 4, 4, 4), "Get ED: Start=4, Items=4, Size=4");
  // A type of its own width reads its bytes; a timer is one item of two bytes.
  EXPECT_EQ(GetLine("DD", 10, 8, 12, 12), "Get DBase=10,DD: Start=8, Items=12, Size=12");
  EXPECT_EQ(GetLine("T", -1, 3, 1, 2), "Get T: Start=3, Items=1, Size=2");
}

TEST(DumpLineTest, PairsPaddedToTheWidthOfTheLine) {
  struct TCase {
    std::vector<uint8_t> bytes;
    std::string line;
  };
  std::vector<TCase> cases = {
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
  // A DTL's twelve bytes, and the 256 of a String[254]: one line, padded only when short.
  std::string dtl = "DMP ";
  for (int i = 0; i < 12; ++i) dtl += "07 ";
  cases.push_back({std::vector<uint8_t>(12, 0x07), dtl + " .. .."});
  std::string text = "DMP ";
  for (int i = 0; i < 256; ++i) text += "41 ";
  cases.push_back({std::vector<uint8_t>(256, 0x41), text});
  for (const TCase& c : cases) {
    EXPECT_EQ(DumpLine(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.line);
  }
  const uint8_t none[1] = {0};
  EXPECT_EQ(DumpLine(none, 0), "");
}

}  // namespace
}  // namespace kelvarn
