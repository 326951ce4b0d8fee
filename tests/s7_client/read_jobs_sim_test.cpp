// Cli_ReadJobs against the simulated controller: jobs in flight up to the grant, answered in
// order and out of order, a failure of the connection while several jobs are open, and jobs that
// fail alone beside others.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drovik.h"
#include "s7/src/client/errors.h"
#include "s7_client/client.h"
#include "s7_client/items.h"
#include "s7sim/memory.h"
#include "support/sim_process.h"

namespace kelvarn::testing {
namespace {

using drovik::NotConnectedAfter;

// Jobs of a few items each, over every area, with buffers of their own.
class TJobs {
 public:
  explicit TJobs(int count) : items_(static_cast<size_t>(count)) {
    for (int j = 0; j < count; ++j) {
      items_[j].Add(DROVIK_AREA_MK, 0, j * 10, 1 + j % 4);
      items_[j].Add(DROVIK_AREA_DB, 1 + j % 10, j * 7, 2);
      if (j % 3 == 0) items_[j].Add(DROVIK_AREA_PE, 0, j, 3);
    }
  }
  TItems& operator[](size_t j) { return items_[j]; }
  DrovikReadJob* Get() {
    jobs_.clear();
    for (TItems& items : items_) jobs_.push_back(DrovikReadJob{items.Get(), items.Count(), -1});
    return jobs_.data();
  }
  int Count() const { return static_cast<int>(items_.size()); }
  std::vector<int> Results() const {
    std::vector<int> results;
    for (const DrovikReadJob& job : jobs_) results.push_back(job.Result);
    return results;
  }
  // True when every item of job j holds the simulator's pattern of its range.
  bool Read(size_t j) const {
    for (int i = 0; i < items_[j].Count(); ++i) {
      if (!items_[j].HoldsPattern(static_cast<size_t>(i))) return false;
    }
    return true;
  }

 private:
  std::vector<TItems> items_;
  std::vector<DrovikReadJob> jobs_;
};

class ReadJobsTest : public ::testing::Test {
 protected:
  void Start(const std::string& config) {
    sim_ = std::make_unique<TSimProcess>(config);
    ASSERT_TRUE(sim_->Started()) << sim_->Error();
    ASSERT_EQ(Cli_ConnectTo(client_.Handle(), sim_->Address().c_str(), 0, 2), 0);
  }
  int32_t Granted() {
    int32_t requested = 0, granted = 0;
    EXPECT_EQ(Cli_GetParallelJobs(client_.Handle(), &requested, &granted), 0);
    EXPECT_EQ(requested, 8);
    return granted;
  }
  std::unique_ptr<TSimProcess> sim_;
  TClient client_;
};

// The simulated controller closes the connection of a client that has more jobs open than it
// granted, so a job run past the grant would fail here.
TEST_F(ReadJobsTest, JobsInFlightUpToTheGrantInAnyOrder) {
  struct Case {
    int offered;
    int granted;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {8, 8}, {12, 8}};
  for (const Case& c : cases) {
    for (const char* order : {"", "out_of_order\n"}) {
      SCOPED_TRACE(std::to_string(c.offered) + " offered, " + order);
      Start("parallel_jobs " + std::to_string(c.offered) + "\n" + order);
      EXPECT_EQ(Granted(), c.granted);
      TJobs jobs(11);
      ASSERT_EQ(Cli_ReadJobs(client_.Handle(), jobs.Get(), jobs.Count()), 0);
      EXPECT_EQ(jobs.Results(), std::vector<int>(11, 0));
      for (size_t j = 0; j < 11; ++j) EXPECT_TRUE(jobs.Read(j)) << "job " << j;
      EXPECT_TRUE(client_.Connected());
    }
  }
}

// With 3 jobs in flight and the third read job spoilt (the setup is the controller's job 1):
// the first two are answered, the third and the two sent after the second answer fail with the
// connection's failure, and the sixth, never sent, as a read on the closed connection.
TEST_F(ReadJobsTest, ConnectionFailureFailsEveryJobInFlight) {
  struct Case {
    const char* config;
    std::vector<int> codes;  // what the jobs in flight may fail with
  } cases[] = {
      {"malformed_reply 4\n", {drovik::kErrProtocol}},
      {"wrong_pdu_ref 4\n", {drovik::kErrProtocol}},
      {"stop_after 3\n", {drovik::kErrTcpReplyTimeout}},
      // The close may reach the client as an orderly end or, after its next request, a reset.
      {"close_after 3\n", {drovik::kErrTcpClosed, drovik::kErrTcpReset}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Start(std::string("parallel_jobs 3\n") + c.config);
    TJobs jobs(6);
    const int rc = Cli_ReadJobs(client_.Handle(), jobs.Get(), jobs.Count());
    const std::vector<int> results = jobs.Results();
    const int code = results[2];
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << code;
    EXPECT_EQ(rc, code);
    EXPECT_EQ(results, (std::vector<int>{0, 0, code, code, code, NotConnectedAfter(code)}));
    EXPECT_TRUE(jobs.Read(0) && jobs.Read(1));
    for (size_t j = 2; j < 6; ++j) {
      EXPECT_EQ(jobs[j].Results(), std::vector<int>(jobs[j].Count(), results[j])) << "job " << j;
      EXPECT_TRUE(jobs[j].Untouched(0)) << "job " << j;
    }
    EXPECT_FALSE(client_.Connected());
  }
}

// Jobs refused on their own fail alone and the others are read: a job of several items that the
// controller refuses, a job too large for the PDU and one with an invalid item (both never sent).
TEST_F(ReadJobsTest, JobsRefusedAloneLeaveTheOthersRead) {
  Start("parallel_jobs 3\nsingle_item_reads\nout_of_order\n");
  TJobs jobs(7);
  for (size_t j : {0, 2, 4, 6}) {
    jobs[j] = TItems();
    jobs[j].Add(DROVIK_AREA_MK, 0, static_cast<int>(j), 2);
  }
  jobs[4] = TItems();
  jobs[4].Add(DROVIK_AREA_DB, 1, 0, 300);  // more than a reply of PDU 240 holds
  jobs[6] = TItems();
  jobs[6].Add(DROVIK_AREA_DB, 0, 0, 2);  // no data block 0
  const int rc = Cli_ReadJobs(client_.Handle(), jobs.Get(), jobs.Count());
  const int refused = drovik::kErrCpuPduTooLarge;
  EXPECT_EQ(rc, refused);
  EXPECT_EQ(jobs.Results(), (std::vector<int>{0, refused, 0, refused, drovik::kErrInvalidArgument,
                                              refused, drovik::kErrInvalidArgument}));
  EXPECT_TRUE(jobs.Read(0) && jobs.Read(2));
  EXPECT_TRUE(client_.Connected());
}

// A reply under the reference of a job already answered shows that the controller's references
// cannot be trusted: every job sent in the call fails with the protocol error, those answered
// before included, and those not sent yet find the connection closed. With swap_refs two jobs of
// the same shape are answered under the first one's reference: the first reply, job 2's bytes,
// passes every check as job 1's answer, and only the second shows the fault.
TEST_F(ReadJobsTest, ReplyUnderAnAnsweredJobsReferenceFailsEveryJobSent) {
  const int protocol = drovik::kErrProtocol;
  const int after = NotConnectedAfter(protocol);
  struct Case {
    const char* config;
    int jobs;
    bool read_one_before;  // a job of one item answered in an earlier call on the connection
    std::vector<int> results;
  } cases[] = {
      {"parallel_jobs 2\nswap_refs\n", 4, false, {protocol, protocol, protocol, after}},
      // The second read's reply twice, while the third and those sent after are in flight.
      {"parallel_jobs 3\nduplicate_reply 3\n",
       6,
       false,
       {protocol, protocol, protocol, protocol, protocol, after}},
      // The reply to the read of the earlier call comes again, in the middle of this one.
      {"parallel_jobs 3\nduplicate_reply 2\n", 4, true, {protocol, protocol, protocol, after}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Start(c.config);
    if (c.read_one_before) {
      TItems one;
      one.Add(DROVIK_AREA_MK, 0, 0, 2);
      ASSERT_EQ(Cli_ReadItems(client_.Handle(), one.Get(), 1), 0);
    }
    // Jobs of the same shape: one item of four flag bytes each.
    TJobs jobs(c.jobs);
    for (int j = 0; j < c.jobs; ++j) {
      jobs[j] = TItems();
      jobs[j].Add(DROVIK_AREA_MK, 0, 100 + 10 * j, 4);
    }
    EXPECT_EQ(Cli_ReadJobs(client_.Handle(), jobs.Get(), jobs.Count()), protocol);
    EXPECT_EQ(jobs.Results(), c.results);
    for (int j = 0; j < c.jobs; ++j) {
      EXPECT_EQ(jobs[j].Results(), std::vector<int>{c.results[j]}) << "job " << j;
    }
    EXPECT_FALSE(client_.Connected());
  }
}

// While one job at a time is in flight (an area read, the clock, a call of one job, a grant of
// 1), a second reply to a job answered before is dropped and the job in flight gets its own.
TEST_F(ReadJobsTest, DuplicateReplyIsDroppedWhileOneJobIsInFlight) {
  struct Case {
    const char* what;
    const char* config;
  } cases[] = {
      {"area read", "duplicate_reply 2\n"},
      {"items", "duplicate_reply 2\n"},
      {"three jobs at a grant of 1", "duplicate_reply 2\n"},
      {"one job at a grant of 3", "parallel_jobs 3\nduplicate_reply 2\n"},
      {"clock", "duplicate_reply 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.config);
    uint8_t first[4];
    ASSERT_EQ(Cli_MBRead(client_.Handle(), 0, 4, first), 0);  // the reply that comes twice
    const std::string what = c.what;
    if (what == "area read") {
      uint8_t bytes[3];
      ASSERT_EQ(Cli_EBRead(client_.Handle(), 7, 3, bytes), 0);
      EXPECT_EQ(bytes[2], s7sim::PatternByte(s7sim::TArea::Inputs, 0, 9));
    } else if (what == "clock") {
      DrovikCalendar clock{};
      ASSERT_EQ(Cli_GetPlcDateTime(client_.Handle(), &clock), 0);
      EXPECT_EQ(clock.MDay, 18);
    } else {
      TJobs jobs(what == "three jobs at a grant of 1" ? 3 : 1);
      ASSERT_EQ(Cli_ReadJobs(client_.Handle(), jobs.Get(), jobs.Count()), 0);
      for (int j = 0; j < jobs.Count(); ++j) EXPECT_TRUE(jobs.Read(j)) << "job " << j;
    }
    EXPECT_TRUE(client_.Connected());
  }
}

TEST_F(ReadJobsTest, WithoutAConnectionEveryJobFailsAtOnce) {
  TJobs jobs(3);
  EXPECT_EQ(Cli_ReadJobs(client_.Handle(), jobs.Get(), jobs.Count()), drovik::kErrNotConnected);
  EXPECT_EQ(jobs.Results(), std::vector<int>(3, drovik::kErrNotConnected));
  EXPECT_EQ(Cli_ReadJobs(client_.Handle(), nullptr, 1), drovik::kErrInvalidArgument);
  int32_t requested = 0, granted = -1;
  ASSERT_EQ(Cli_GetParallelJobs(client_.Handle(), &requested, &granted), 0);
  EXPECT_EQ(granted, 0);
}

}  // namespace
}  // namespace kelvarn::testing
