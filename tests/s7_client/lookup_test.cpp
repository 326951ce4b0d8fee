// A host name that the name service never answers costs no more than the connect deadline, and
// the process can end while the lookup is still waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "s7/src/client/errors.h"
#include "s7/src/client/transport.h"
#include "s7_client/client.h"
#include "support/isolated_resolver.h"

namespace kelvarn::testing {
namespace {

using std::chrono::steady_clock;

// Connects to a name the silent name server never answers, with a deadline of `deadline_ms`
// (none when negative): the lookup must end at the connect deadline or the earlier deadline set,
// `bound_ms` after the start, and no later.
void ExpectLookupEndsAt(int32_t deadline_ms, long bound_ms) {
  TIsolatedRun run = RunWithSilentResolver(
      [deadline_ms] {
        TClient client;
        auto start = steady_clock::now();
        Cli_SetDeadline(client.Handle(), deadline_ms);
        int rc = Cli_ConnectTo(client.Handle(), kUnresolvableName, 0, 2);
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
        // Returns while the lookup thread still waits for the name server.
        return std::to_string(rc) + " " + std::to_string(ms.count());
      },
      std::chrono::seconds(20));
  if (!run.SkipReason.empty()) GTEST_SKIP() << run.SkipReason;
  ASSERT_FALSE(run.Report.empty()) << "no result within 20 s: the lookup is not bounded";
  ASSERT_TRUE(run.Ended) << "the process could not end while the lookup was waiting";
  EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Status;
  EXPECT_GT(run.Queries, 0) << "the lookup never asked the silent name server";
  std::istringstream fields(run.Report);
  int rc = -1;
  long ms = -1;
  ASSERT_TRUE(fields >> rc >> ms) << run.Report;
  EXPECT_EQ(rc, drovik::kErrTcpLookupTimeout) << ErrorText(rc);
  // It waited for the name server up to the deadline, and no longer.
  EXPECT_GE(ms, bound_ms - 50);
  EXPECT_LT(ms, bound_ms + 2000);
}

TEST(HostLookupTest, SilentNameServerCostsTheConnectDeadlineAndNoMore) {
  ExpectLookupEndsAt(-1, drovik::kConnectTimeout.count());
}

TEST(HostLookupTest, DeadlineSetEarlierCutsTheLookup) { ExpectLookupEndsAt(800, 800); }

}  // namespace
}  // namespace kelvarn::testing
