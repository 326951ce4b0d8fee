#include "values/health_entry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "values/threshold.h"

namespace kelvarn {
namespace {

// The codes' verdicts (the PRTG lookups' states) and the thresholds the Nagios dialect judges a
// coded entry by say the same of every code; a coded entry's codes are distinct, and only the
// coded entries name a lookup.
TEST(HealthEntryTable, VerdictsAndThresholdsAgree) {
  for (const THealthEntry& entry : HealthEntries()) {
    EXPECT_EQ(FindHealthEntry("CPU." + std::string(entry.Word)), &entry);
    EXPECT_EQ(entry.Codes.empty(), entry.Lookup.empty()) << entry.Word;
    const TThresholds limits = ThresholdsOfWords(entry.Thresholds);
    EXPECT_TRUE(limits.Malformed.empty()) << entry.Word;
    std::set<int> values;
    for (const THealthCode& code : entry.Codes) {
      EXPECT_TRUE(values.insert(code.Value).second) << entry.Word << " " << code.Value;
      EXPECT_EQ(HealthCodeName(entry, code.Value), code.Name);
      THealthVerdict judged = THealthVerdict::Ok;
      switch (JudgeThresholds(limits, UnsignedValue(static_cast<uint64_t>(code.Value)))) {
        case TThresholdState::Critical:
          judged = THealthVerdict::Critical;
          break;
        case TThresholdState::Warning:
          judged = THealthVerdict::Warning;
          break;
        default:
          break;
      }
      EXPECT_EQ(judged, code.Verdict) << entry.Word << " " << code.Name;
    }
  }
  EXPECT_EQ(FindHealthEntry("CPU.state"), nullptr);
  EXPECT_EQ(FindHealthEntry("State"), nullptr);
  const THealthEntry& state = *FindHealthEntry("CPU.State");
  EXPECT_EQ(HealthVerdict(state, kStateRun), THealthVerdict::Ok);
  EXPECT_EQ(HealthVerdict(state, kStateHold), THealthVerdict::Warning);
  EXPECT_EQ(HealthVerdict(state, kStateStop), THealthVerdict::Critical);
}

}  // namespace
}  // namespace kelvarn
