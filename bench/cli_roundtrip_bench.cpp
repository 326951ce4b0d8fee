// The round trip of one small read through the client library against the simulated controller,
// next to the floor that loopback TCP sets: a bare request and reply of the same frame sizes.
//
// A read of 2 flag bytes is a 31-byte request frame and a 27-byte reply frame; the bare peer
// answers 31 bytes with 27. The figure that matters is the ratio of the medians of
// BM_CliMBRead2Bytes and BM_BareTcpRoundTrip. The others take the difference apart:
//
//   BM_BareTcpRoundTrip        bare client, bare peer in a process of its own (as s7sim is)
//   BM_BareTcpPeerThread       the same with the peer on a thread of this process: how much of
//                              the floor is switching between processes
//   BM_FramedTcpRoundTrip      bare peer process, but the client moves bytes as the library
//                              does (poll before each read, TPKT header and body read apart):
//                              the cost of those calls
//   BM_BareClientAgainstSim    bare client, s7sim answering a real read job: what the
//                              simulator adds
//   BM_CliMBRead2Bytes         Cli_MBRead against s7sim
//
// Round trips on loopback are two wake-ups of a sleeping process. On a virtual machine a wake-up
// across CPUs can cost tens of microseconds when the other CPU idles, which drowns everything
// measured here; pin the run to one CPU for figures that compare (s7sim and the bare peer inherit
// the pinning):
//
//   taskset -c 1 cli_roundtrip_bench --benchmark_enable_random_interleaving=true
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "drovik.h"
#include "support/sim_process.h"

namespace {

constexpr size_t kRequestSize = 31;
constexpr size_t kReplySize = 27;
// Enough repetitions that the median of one run holds still on a noisy virtual machine: at 10
// the ratio of one run wandered by about 0.2, at 30 by a few hundredths.
constexpr int kRepetitions = 30;

bool ReadExactly(int fd, char* buffer, size_t n) {
  for (size_t done = 0; done < n;) {
    ssize_t got = recv(fd, buffer + done, n - done, 0);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool SendAll(int fd, const void* bytes, size_t n) {
  return send(fd, bytes, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

void NoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A connected loopback socket with TCP_NODELAY, or -1.
int ConnectLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  NoDelay(fd);
  return fd;
}

// Answers every 31 bytes with 27 on one connection, until the client closes.
void AnswerBare(int listen_fd) {
  int fd = accept(listen_fd, nullptr, nullptr);
  if (fd < 0) return;
  NoDelay(fd);
  char request[kRequestSize];
  char reply[kReplySize] = {3, 0, 0, kReplySize};
  while (ReadExactly(fd, request, kRequestSize) && SendAll(fd, reply, kReplySize)) {
  }
  close(fd);
}

// The bare peer, in a child process (the default, like s7sim) or on a thread of this process.
class TBarePeer {
 public:
  explicit TBarePeer(bool own_process) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_fd_, 1);
    socklen_t length = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    if (!own_process) {
      thread_ = std::thread([this] { AnswerBare(listen_fd_); });
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // The child only moves bytes and leaves without running this process's exit handlers.
      AnswerBare(listen_fd_);
      _exit(0);
    }
  }
  // Call after the client has closed its connection.
  ~TBarePeer() {
    if (thread_.joinable()) thread_.join();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    close(listen_fd_);
  }
  uint16_t Port() const { return port_; }

 private:
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::thread thread_;
};

void RunBareExchanges(benchmark::State& state, bool peer_process) {
  TBarePeer peer(peer_process);
  int fd = ConnectLoopback(peer.Port());
  if (fd < 0) {
    state.SkipWithError("cannot connect to the bare peer");
    return;
  }
  char request[kRequestSize] = {3, 0, 0, kRequestSize};
  char reply[kReplySize];
  for (auto _ : state) {
    if (!SendAll(fd, request, kRequestSize) || !ReadExactly(fd, reply, kReplySize)) {
      state.SkipWithError("bare exchange failed");
      break;
    }
  }
  close(fd);
}

void BM_BareTcpRoundTrip(benchmark::State& state) { RunBareExchanges(state, true); }
BENCHMARK(BM_BareTcpRoundTrip)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_BareTcpPeerThread(benchmark::State& state) { RunBareExchanges(state, false); }
BENCHMARK(BM_BareTcpPeerThread)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_FramedTcpRoundTrip(benchmark::State& state) {
  TBarePeer peer(true);
  int fd = ConnectLoopback(peer.Port());
  if (fd < 0) {
    state.SkipWithError("cannot connect to the bare peer");
    return;
  }
  char request[kRequestSize] = {3, 0, 0, kRequestSize};
  char reply[kReplySize];
  auto wait_readable = [fd] {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 3000) == 1;
  };
  for (auto _ : state) {
    if (!SendAll(fd, request, kRequestSize) || !wait_readable() || !ReadExactly(fd, reply, 4) ||
        !wait_readable() || !ReadExactly(fd, reply + 4, kReplySize - 4)) {
      state.SkipWithError("framed exchange failed");
      break;
    }
  }
  close(fd);
}
BENCHMARK(BM_FramedTcpRoundTrip)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_BareClientAgainstSim(benchmark::State& state) {
  kelvarn::testing::TSimProcess sim;
  if (!sim.Started()) {
    state.SkipWithError(sim.Error().c_str());
    return;
  }
  // Connection request for rack 0 slot 2, setup asking 480, and the read job of 2 bytes of M 0.
  static const unsigned char kConnect[] = {0x03, 0x00, 0x00, 0x16, 0x11, 0xE0, 0x00, 0x00,
                                           0x00, 0x01, 0x00, 0xC0, 0x01, 0x0A, 0xC1, 0x02,
                                           0x01, 0x00, 0xC2, 0x02, 0x01, 0x02};
  static const unsigned char kSetup[] = {0x03, 0x00, 0x00, 0x19, 0x02, 0xF0, 0x80, 0x32, 0x01,
                                         0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0xF0,
                                         0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0xE0};
  static const unsigned char kReadM0[kRequestSize] = {
      0x03, 0x00, 0x00, 0x1F, 0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x0E, 0x00, 0x00, 0x04, 0x01, 0x12, 0x0A, 0x10,
      0x02, 0x00, 0x02, 0x00, 0x00, 0x83, 0x00, 0x00, 0x00};
  char reply[kReplySize];
  int fd = ConnectLoopback(sim.Port());
  bool ready = fd >= 0 && SendAll(fd, kConnect, sizeof kConnect) &&
               ReadExactly(fd, reply, sizeof kConnect) && SendAll(fd, kSetup, sizeof kSetup) &&
               ReadExactly(fd, reply, kReplySize);
  if (!ready) {
    state.SkipWithError("cannot set up a connection to s7sim");
    if (fd >= 0) close(fd);
    return;
  }
  for (auto _ : state) {
    if (!SendAll(fd, kReadM0, kRequestSize) || !ReadExactly(fd, reply, kReplySize)) {
      state.SkipWithError("read job failed");
      break;
    }
  }
  close(fd);
}
BENCHMARK(BM_BareClientAgainstSim)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_CliMBRead2Bytes(benchmark::State& state) {
  kelvarn::testing::TSimProcess sim;
  if (!sim.Started()) {
    state.SkipWithError(sim.Error().c_str());
    return;
  }
  S7Object client = Cli_Create();
  if (Cli_ConnectTo(client, sim.Address().c_str(), 0, 2) != 0) {
    state.SkipWithError("cannot connect to s7sim");
    Cli_Destroy(&client);
    return;
  }
  uint8_t buffer[2];
  for (auto _ : state) {
    if (Cli_MBRead(client, 0, 2, buffer) != 0) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  Cli_Destroy(&client);
}
BENCHMARK(BM_CliMBRead2Bytes)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
