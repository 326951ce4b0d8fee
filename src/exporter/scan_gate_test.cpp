#include "exporter/scan_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kelvarn {
namespace {

using GateClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

GateClock::time_point In(milliseconds wait) { return GateClock::now() + wait; }

// Waits (briefly) until `count` callers wait at the gate.
void AwaitWaiting(const TScanGate& gate, int count) {
  const auto give_up = In(milliseconds(2000));
  while (gate.Waiting() != count && GateClock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_EQ(gate.Waiting(), count);
}

TEST(ScanGateTest, ScansOfOneControllerRunOneAtATimeInTheOrderTheyCame) {
  TScanGate gate(8);
  std::mutex order_mutex;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  TScanPass first = gate.Enter("10.0.0.1", In(milliseconds(1000)));
  ASSERT_TRUE(first);
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 4; ++caller) {
    callers.emplace_back([&, caller] {
      const TScanPass pass = gate.Enter("10.0.0.1", In(milliseconds(5000)));
      ASSERT_TRUE(pass);
      most_inside = std::max(most_inside.load(), ++inside);
      {
        std::lock_guard lock(order_mutex);
        order.push_back(caller);
      }
      std::this_thread::sleep_for(milliseconds(20));
      --inside;
    });
    AwaitWaiting(gate, caller + 1);  // the next caller comes after this one queued
  }
  EXPECT_EQ(gate.Running(), 1);
  { TScanPass released = std::move(first); }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(most_inside.load(), 1);
  EXPECT_EQ(gate.Running(), 0);
}

TEST(ScanGateTest, OtherControllersRunSideBySideUpToTheBound) {
  TScanGate gate(2);
  TScanPass a = gate.Enter("10.0.0.1", In(milliseconds(100)));
  TScanPass b = gate.Enter("10.0.0.2", In(milliseconds(100)));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(gate.Running(), 2);
  // No slot is free: a third controller waits for one.
  EXPECT_FALSE(gate.Enter("10.0.0.3", In(milliseconds(30))));
  std::thread third([&] { EXPECT_TRUE(gate.Enter("10.0.0.3", In(milliseconds(5000)))); });
  AwaitWaiting(gate, 1);
  { TScanPass released = std::move(b); }
  third.join();
  EXPECT_EQ(gate.Running(), 1);
}

TEST(ScanGateTest, ACallerWhoseDeadlinePassesLeavesTheQueueToTheNext) {
  TScanGate gate(8);
  TScanPass held = gate.Enter("plc", In(milliseconds(100)));
  ASSERT_TRUE(held);
  std::thread impatient([&] { EXPECT_FALSE(gate.Enter("plc", In(milliseconds(50)))); });
  AwaitWaiting(gate, 1);
  std::thread patient([&] { EXPECT_TRUE(gate.Enter("plc", In(milliseconds(5000)))); });
  AwaitWaiting(gate, 2);
  impatient.join();
  EXPECT_EQ(gate.Waiting(), 1);
  { TScanPass released = std::move(held); }
  patient.join();
  EXPECT_EQ(gate.Running(), 0);
  EXPECT_EQ(gate.Waiting(), 0);
}

// A caller whose client goes while it waits leaves the queue at once, well before its deadline,
// and the one behind it moves up.
TEST(ScanGateTest, ACallerWhoseClientGoesLeavesTheQueue) {
  TScanGate gate(8);
  TScanPass held = gate.Enter("plc:102", In(milliseconds(100)));
  ASSERT_TRUE(held);
  std::atomic<bool> gone{false};
  std::atomic<bool> left{false};
  std::thread abandoned([&] {
    EXPECT_FALSE(gate.Enter("plc:102", In(milliseconds(60000)), [&] { return gone.load(); }));
    left = true;
  });
  AwaitWaiting(gate, 1);
  std::thread patient([&] { EXPECT_TRUE(gate.Enter("plc:102", In(milliseconds(60000)))); });
  AwaitWaiting(gate, 2);
  gone = true;
  // Bounded generously: the deadline is a minute away.
  const auto give_up = In(milliseconds(5000));
  while (!left && GateClock::now() < give_up) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_TRUE(left);
  EXPECT_EQ(gate.Waiting(), 1);
  abandoned.join();
  { TScanPass released = std::move(held); }
  patient.join();
  EXPECT_EQ(gate.Running(), 0);
  EXPECT_EQ(gate.Waiting(), 0);
}

// The gate keys a controller as the library connects to it.
TEST(ControllerKeyTest, HostAndPortAsTheLibraryConnects) {
  struct TCase {
    const char* address;
    const char* key;
  } cases[] = {
      {"10.0.0.5", "10.0.0.5:102"},
      {"10.0.0.5:102", "10.0.0.5:102"},
      {" 10.0.0.5 ", "10.0.0.5:102"},
      {"10.0.0.5:0102", "10.0.0.5:102"},
      {"10.0.0.5:10102", "10.0.0.5:10102"},
      {"PLC1", "plc1:102"},
      {"plc1:102", "plc1:102"},
      {"Plc1.Plant.Example", "plc1.plant.example:102"},
      // Texts the library refuses key as they stand.
      {"10.0.0.5:", "10.0.0.5:"},
      {"10.0.0.5:0", "10.0.0.5:0"},
      {"10.0.0.5:65536", "10.0.0.5:65536"},
      {"10.0.0.5:1x", "10.0.0.5:1x"},
      {":102", ":102"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ControllerKey(c.address), c.key) << c.address;
}

}  // namespace
}  // namespace kelvarn
