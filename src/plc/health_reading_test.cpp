#include "plc/health_reading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "profile/entry_parser.h"
#include "support/hex_bytes.h"

namespace kelvarn {
namespace {

// Stopped by the mode switch, coming from RUN, at 2023-05-06 07:08:09.250.
const std::string kStopBlock = BytesOfHex(
    "04 24 00 00 00 14 00 01 43 03 FF 84 00 00 00 00 00 00 00 00 23 05 06 07 08 09 25 07");
const std::string kDiagBlock = BytesOfHex(
    "00 A0 00 00 00 14 00 01 43 03 FF 84 00 00 00 00 00 00 00 00 23 05 06 07 08 09 25 07");

TParsedEntry Parse(const std::string& slot) {
  TAddressCarry carry;
  return ParseEntry(slot, &carry);
}

// The lists as the library leaves them: each block written into its job's buffer, or a result.
void Answer(THealthLists* lists, int index, const std::string& block, int result = 0) {
  DrovikListJob& job = lists->Jobs()[index];
  job.Result = result;
  job.Size = static_cast<int32_t>(block.size());
  std::memcpy(job.Buffer, block.data(), block.size());
}

TEST(HealthReading, EachListOnceInTheOrderFirstNeeded) {
  const std::vector<TParsedEntry> entries = {
      Parse("MW2: x"), Parse("CPU.Switch: s"), Parse("CPU.State: a"), Parse("CPU.Program: p"),
      Parse("CPU.Clock: c"), Parse("CPU.Connections: n"), Parse("CPU.State: again"),
      // A shape error reads nothing.
      Parse("CPU.Fault: f expect=1")};
  EXPECT_EQ(HealthListsNeeded(entries),
            (std::vector<THealthList>{{0x0132, 4}, {0x0424, 0}, {0x0131, 1}, {0x0132, 1}}));
}

// The state from its list, the age of the newest diagnostic entry against the controller clock,
// a list refused or cut short: a reading or an error of the entry, never a wrong value.
TEST(HealthReading, StateDiagAndListsThatFail) {
  const TParsedEntry state = Parse("CPU.State: State");
  const TParsedEntry diag = Parse("CPU.Diag: Newest;s");
  THealthLists lists({{0x0424, 0}, {0x00A0, 0}});
  Answer(&lists, 0, kStopBlock);
  Answer(&lists, 1, kDiagBlock);
  // 2023-05-06 07:10:09.250: two minutes after the event.
  TDecodeContext context = ClockReadContext(0, 45052.0 + (7 * 3600 + 10 * 60 + 9.25) / 86400);

  const TReading stopped = HealthReading(state, lists, context);
  ASSERT_TRUE(stopped.HasValue());
  EXPECT_EQ(stopped.Value.Unsigned, static_cast<uint64_t>(kStateStop));
  EXPECT_EQ(
      stopped.Detail,
      "STOP (internal); last transition from RUN: STOP caused by stop switch being activated");
  const TReading age = HealthReading(diag, lists, context);
  ASSERT_TRUE(age.HasValue());
  EXPECT_EQ(age.Value.Signed, 120);
  EXPECT_EQ(HealthReading(diag, lists, NoClockContext()).Error, TReadingError::NoClock);

  Answer(&lists, 0, kStopBlock.substr(0, kStopBlock.size() - 1));
  EXPECT_EQ(HealthReading(state, lists, context).Error, TReadingError::ListMalformed);
  Answer(&lists, 0, "", 0x6D401);
  const TReading refused = HealthReading(state, lists, context);
  EXPECT_EQ(refused.Error, TReadingError::ListRefused);
  EXPECT_EQ(refused.Code, 0x6D401);
  EXPECT_EQ(refused.Detail, "0x0424");
  // The other list stands.
  EXPECT_TRUE(HealthReading(diag, lists, context).HasValue());
}

// The clock's offset is the controller's time of day less the host's, within half a day.
TEST(HealthReading, ClockOffsetAcrossMidnight) {
  const TParsedEntry clock = Parse("CPU.Clock: Offset");
  const THealthLists none({});
  struct {
    double PlcSecond;
    int HostSecond;
    int64_t Offset;
  } const cases[] = {{3600, 3570, 30}, {3570, 3600, -30}, {10, 86390, 20}, {86390, 10, -20}};
  for (const auto& c : cases) {
    TDecodeContext context = ClockReadContext(0, 45000.0 + c.PlcSecond / 86400);
    context.HostSecondOfDay = c.HostSecond;
    const TReading reading = HealthReading(clock, none, context);
    ASSERT_TRUE(reading.HasValue());
    EXPECT_EQ(reading.Value.Signed, c.Offset) << c.PlcSecond << " " << c.HostSecond;
  }
}

}  // namespace
}  // namespace kelvarn
