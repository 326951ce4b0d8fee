// A caller's shorter time budget (KELVARN_RUN_BUDGET_MS, as the exporter sets it) against a
// controller that answers too slowly or not at all: the budget holds over the connection and the
// clock read as over the reads, and the document, complete, names it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/plant_fixture.h"
#include "support/promtool_verdict.h"

namespace kelvarn::e2e {
namespace {

// A TCP port on loopback that takes connections into its backlog but never accepts one: the
// connect succeeds, and nothing ever answers the connection request.
class TSilentListener {
 public:
  TSilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~TSilentListener() {
    if (fd_ >= 0) close(fd_);
  }
  TSilentListener(const TSilentListener&) = delete;
  TSilentListener& operator=(const TSilentListener&) = delete;
  // 0 when no port could be had.
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class CallerBudgetTest : public TPlantTest {};

TEST_F(CallerBudgetTest, TheBudgetHoldsOverTheConnectionAndTheClockRead) {
  const std::string not_connected =
      "kelvarn_up{profile=\"Plant1.Prf\"} 0\n"
      "# HELP kelvarn_error_info Why the scan reached no controller, in the error label.\n"
      "# TYPE kelvarn_error_info gauge\n"
      "kelvarn_error_info{profile=\"Plant1.Prf\",error=\"Unit Connection: SPS Not connected - "
      "the run's time budget of 250 ms was used up: ";
  const std::string not_read =
      "kelvarn_read_error_info{profile=\"Plant1.Prf\",address=\"MW10\",channel=\"MW10: Speed\","
      "error=\"MW-Read: SPS Not read - the run's time budget of 250 ms was used up (the "
      "controller answers too slowly)\"} 1\n";
  struct TCase {
    const char* What;
    const char* Fault;  // of the simulated controller; nullptr: a port that never accepts
    std::string Shown;  // what the exposition holds
  } const cases[] = {
      // Without the budget: 2.9 s each for the connection confirm, the setup and the clock.
      {"every reply late", "delay_ms 2900", not_connected},
      // Without it: the setup's 3 s timeout, the 2 s pause, and the same again.
      {"the setup never answered", "stop_after 0", not_connected},
      // Without it: the 2 s pause before the retry.
      {"connections refused", "refuse_connections 2", not_connected},
      // Without it: the clock read's 3 s timeout.
      {"the clock never answered", "stop_after 1", not_read},
      {"a port that never accepts", nullptr, not_connected},
  };
  TSilentListener silent;
  ASSERT_NE(silent.Port(), 0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Plant("set M 10 01 2C\n" + std::string(c.Fault != nullptr ? c.Fault : "") + "\n",
          "* MW10: Speed;rpm\r\n", "Prometheus");
    if (c.Fault == nullptr) {
      dir.Write("Plant1.Prf",
                Header("127.0.0.1:" + std::to_string(silent.Port())) + "* MW10: Speed;rpm\r\n");
    }
    const TRunResult result = Sensor().Run(dir.Path(), {"Plant1.Prf", "Scan=All"}, 60,
                                           {{"KELVARN_RUN_BUDGET_MS", "250"}});
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0);
    // The budget and a second for the rest, bound generously (Wine starts slowly): not the 3 to
    // 8.7 s that the connection's and the clock's own timeouts would take.
    EXPECT_LT(result.Seconds, Sensor().Windows() ? 5.0 : 3.0);
    EXPECT_NE(result.Stdout.find(c.Shown), std::string::npos) << result.Stdout;
    if (HavePromtool()) EXPECT_EQ(PromtoolVerdict(result.Stdout), "") << result.Stdout;
  }
}

}  // namespace
}  // namespace kelvarn::e2e
