#include "s7/src/codec/coding.h"

#include <gtest/gtest.h>

#include "s7/src/codec/test_frames.h"

namespace drovik {
namespace {

using test::Bytes;

TEST(CodecPrimitives, RoundTripAndBoundaries) {
  std::string s;
  PutU8(&s, 0xAB);
  PutU16(&s, 0x1234);
  PutU24(&s, 0xFF0102);
  PutU32(&s, 0xDEADBEEF);
  EXPECT_EQ(s, Bytes("AB 12 34 FF 01 02 DE AD BE EF"));
  std::string_view in = s;
  uint8_t a;
  uint16_t b;
  uint32_t c, d;
  ASSERT_TRUE(GetU8(&in, &a) && GetU16(&in, &b) && GetU24(&in, &c) && GetU32(&in, &d));
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, 0x1234);
  EXPECT_EQ(c, 0xFF0102u);
  EXPECT_EQ(d, 0xDEADBEEFu);
  EXPECT_TRUE(in.empty());
  EXPECT_FALSE(GetU8(&in, &a));
  std::string_view three = std::string_view(s).substr(0, 3);
  EXPECT_FALSE(GetU32(&three, &d));
  std::string_view part;
  EXPECT_FALSE(GetBytes(&three, 4, &part));
  EXPECT_TRUE(GetBytes(&three, 3, &part));
  EXPECT_EQ(part, std::string_view(s).substr(0, 3));
}

}  // namespace
}  // namespace drovik
