#include "platform/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kelvarn {
namespace {

enum class TTestFault { Missing, Refused };

TResult<std::unique_ptr<int>, TTestFault> Opened(int which) {
  if (which == 0) return Failure(TTestFault::Missing, "no such thing");
  if (which < 0) return Failure(TTestFault::Refused, "not that one");
  return std::make_unique<int>(which);
}

TEST(ResultTest, HoldsTheValueOrTheFailuresKindAndSentence) {
  TResult<std::unique_ptr<int>, TTestFault> found = Opened(7);
  ASSERT_TRUE(found);
  EXPECT_EQ(**found, 7);
  const std::unique_ptr<int> taken = std::move(*found);  // a value that only moves
  EXPECT_EQ(*taken, 7);
  struct TCase {
    int which;
    TTestFault kind;
    const char* text;
  } cases[] = {{0, TTestFault::Missing, "no such thing"},
               {-1, TTestFault::Refused, "not that one"}};
  for (const TCase& c : cases) {
    const auto failed = Opened(c.which);
    ASSERT_FALSE(failed) << c.which;
    EXPECT_EQ(failed.Kind(), c.kind);
    EXPECT_EQ(failed.Text(), c.text);
  }
}

TEST(ResultTest, AStatusIsASuccessUntilAFailureIsGiven) {
  const TStatus done;
  EXPECT_TRUE(done);
  const TStatus failed = Failure("Permission denied");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.Kind(), TFault::Failed);
  EXPECT_EQ(failed.Text(), "Permission denied");
  // A failure passes on unchanged to a result of another value.
  const TResult<std::string> passed = failed.Failed();
  ASSERT_FALSE(passed);
  EXPECT_EQ(passed.Text(), "Permission denied");
}

}  // namespace
}  // namespace kelvarn
