// The round trip of one small read through the client library against the simulated controller,
// next to the floor loopback TCP sets: a bare request and reply of the same frame sizes between
// two sockets with no protocol work at all.
//
//   cli_roundtrip_bench   (repetitions and medians are set below)
//
// A read of 2 flag bytes is a 31-byte request frame and a 27-byte reply frame; the bare peer
// answers 31 bytes with 27. The interesting figure is the ratio of the two medians.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <thread>

#include "drovik.h"
#include "support/sim_process.h"

namespace {

constexpr size_t kRequestSize = 31;
constexpr size_t kReplySize = 27;
constexpr int kRepetitions = 10;

bool ReadExactly(int fd, char* buffer, size_t n) {
  for (size_t done = 0; done < n;) {
    ssize_t got = recv(fd, buffer + done, n - done, 0);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

void NoDelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A peer on a thread of its own that answers every 31 bytes with 27, until the client closes.
class TBarePeer {
 public:
  TBarePeer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_fd_, 1);
    socklen_t length = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TBarePeer() {
    thread_.join();
    close(listen_fd_);
  }
  uint16_t Port() const { return port_; }

 private:
  void Serve() {
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    NoDelay(fd);
    char request[kRequestSize];
    char reply[kReplySize] = {3, 0, 0, kReplySize};
    while (ReadExactly(fd, request, kRequestSize)) {
      if (send(fd, reply, kReplySize, MSG_NOSIGNAL) != static_cast<ssize_t>(kReplySize)) break;
    }
    close(fd);
  }

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

void BM_BareTcpRoundTrip(benchmark::State& state) {
  TBarePeer peer;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(peer.Port());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    state.SkipWithError("cannot connect to the bare peer");
    close(fd);
    return;
  }
  NoDelay(fd);
  char request[kRequestSize] = {3, 0, 0, kRequestSize};
  char reply[kReplySize];
  for (auto _ : state) {
    if (send(fd, request, kRequestSize, MSG_NOSIGNAL) != static_cast<ssize_t>(kRequestSize) ||
        !ReadExactly(fd, reply, kReplySize)) {
      state.SkipWithError("bare exchange failed");
      break;
    }
  }
  close(fd);
}
BENCHMARK(BM_BareTcpRoundTrip)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The bare exchange again, but each side moves the bytes the way the library and the simulator
// do: the client polls before each read and reads the TPKT header and the body separately.
// Its distance to the bare figure is the cost of those extra calls; its distance to the Cli_
// figure is the cost of everything else (codec, copies, checks, the simulator being a process).
void BM_FramedTcpRoundTrip(benchmark::State& state) {
  TBarePeer peer;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(peer.Port());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    state.SkipWithError("cannot connect to the bare peer");
    close(fd);
    return;
  }
  NoDelay(fd);
  char request[kRequestSize] = {3, 0, 0, kRequestSize};
  char reply[kReplySize];
  auto poll_in = [fd] {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 3000) == 1;
  };
  for (auto _ : state) {
    if (send(fd, request, kRequestSize, MSG_NOSIGNAL) != static_cast<ssize_t>(kRequestSize) ||
        !poll_in() || !ReadExactly(fd, reply, 4) || !poll_in() ||
        !ReadExactly(fd, reply + 4, kReplySize - 4)) {
      state.SkipWithError("framed exchange failed");
      break;
    }
  }
  close(fd);
}
BENCHMARK(BM_FramedTcpRoundTrip)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The bare client of the first figure against s7sim: the same 31-byte read job each time, sent
// and answered with one call each on the client side. Its distance to the bare figure is what
// the simulator adds.
void BM_BareClientAgainstSim(benchmark::State& state) {
  kelvarn::testing::TSimProcess sim;
  if (!sim.Started()) {
    state.SkipWithError(sim.Error().c_str());
    return;
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(sim.Port());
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
  bool ready = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  NoDelay(fd);
  ready = ready && send(fd, kConnect, sizeof kConnect, MSG_NOSIGNAL) == sizeof kConnect &&
          ReadExactly(fd, reply, sizeof kConnect) &&
          send(fd, kSetup, sizeof kSetup, MSG_NOSIGNAL) == sizeof kSetup &&
          ReadExactly(fd, reply, 27);
  if (!ready) {
    state.SkipWithError("cannot set up a connection to s7sim");
    close(fd);
    return;
  }
  for (auto _ : state) {
    if (send(fd, kReadM0, kRequestSize, MSG_NOSIGNAL) != static_cast<ssize_t>(kRequestSize) ||
        !ReadExactly(fd, reply, kReplySize)) {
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
