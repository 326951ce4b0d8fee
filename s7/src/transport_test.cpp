// The transport's host-name lookup against a name server that never answers. The test makes its
// own network namespace (loopback only) with a resolver configuration that points at a silent
// server on 127.0.0.1, in a child process, so that the machine's own network stays untouched.
#include "transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "errors.h"

namespace drovik {
namespace {

using std::chrono::steady_clock;

// A name no file knows, so that the lookup must ask the name server.
constexpr char kControllerName[] = "plc7.lookup-test.example";

// Why the isolated resolver could not be set up; empty when it is ready. Runs in the child.
std::string IsolateResolver(const std::string& scratch) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    return std::string("cannot make a network namespace: ") + std::strerror(errno);
  }
  // Mounts made here must not reach the rest of the machine.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  }
  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  bool up = sock >= 0 && ioctl(sock, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ioctl(sock, SIOCSIFFLAGS, &request) == 0;
  if (sock >= 0) close(sock);
  if (!up) return std::string("cannot bring up loopback: ") + std::strerror(errno);
  // Long resolver timeouts: without a bound of its own the lookup would take a minute.
  struct {
    const char* target;
    std::string content;
  } const files[] = {
      {"/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n"},
      {"/etc/nsswitch.conf", "hosts: dns\n"},
  };
  for (const auto& file : files) {
    const std::string source = scratch + "/" + std::to_string(&file - files);
    std::ofstream(source) << file.content;
    if (mount(source.c_str(), file.target, nullptr, MS_BIND, nullptr) != 0) {
      return std::string("cannot bind a file over ") + file.target + ": " + std::strerror(errno);
    }
  }
  return std::string();
}

// A name server on 127.0.0.1:53 that takes every query and answers none. -1 when it cannot be
// made.
int SilentNameServer() {
  int sock = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    return sock;
  }
  if (sock >= 0) close(sock);
  return -1;
}

// Queries that reached the server so far.
int QueriesReceived(int server) {
  int count = 0;
  char datagram[512];
  while (recv(server, datagram, sizeof datagram, MSG_DONTWAIT) > 0) ++count;
  return count;
}

// The child: reports "skip REASON" or "ran CODE MILLISECONDS QUERIES" on `report`, then ends the
// process the ordinary way while the lookup thread is still blocked in the resolver.
[[noreturn]] void LookUpInIsolation(int report, const std::string& scratch) {
  std::string line;
  std::string reason = IsolateResolver(scratch);
  int server = reason.empty() ? SilentNameServer() : -1;
  if (reason.empty() && server < 0) reason = "cannot listen on 127.0.0.1:53";
  if (!reason.empty()) {
    line = "skip " + reason + "\n";
  } else {
    Transport transport;
    auto start = steady_clock::now();
    int rc = transport.Connect(kControllerName, 102);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start);
    line = "ran " + std::to_string(rc) + " " + std::to_string(ms.count()) + " " +
           std::to_string(QueriesReceived(server)) + "\n";
  }
  (void)!write(report, line.data(), line.size());
  close(report);
  std::exit(0);
}

TEST(TransportLookupTest, SilentNameServerCostsNoMoreThanTheConnectDeadline) {
  char scratch[] = "/tmp/drovik-lookup-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    LookUpInIsolation(pipe_fds[1], scratch);
  }
  close(pipe_fds[1]);

  // The report, within a bound far below the resolver's own minute.
  std::string report;
  const auto give_up = steady_clock::now() + std::chrono::seconds(20);
  char chunk[256];
  while (steady_clock::now() < give_up) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t got = read(pipe_fds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    report.append(chunk, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  // The child must end on its own although its lookup thread is still waiting for the resolver.
  int status = 0;
  bool ended = false;
  while (steady_clock::now() < give_up && !(ended = waitpid(child, &status, WNOHANG) == child)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  std::system(("rm -rf " + std::string(scratch)).c_str());

  if (report.rfind("skip ", 0) == 0) GTEST_SKIP() << report.substr(5);
  ASSERT_FALSE(report.empty()) << "no result within 20 s: the lookup is not bounded";
  ASSERT_TRUE(ended) << "the process could not end while the lookup was blocked; " << report;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::istringstream fields(report);
  std::string word;
  int rc = -1, ms = -1, queries = -1;
  ASSERT_TRUE(fields >> word >> rc >> ms >> queries && word == "ran") << report;
  EXPECT_EQ(rc, kErrTcpLookupTimeout);
  EXPECT_GT(queries, 0) << "the lookup never asked the silent name server";
  // It waited for the name server until the connect deadline, and no longer.
  EXPECT_GE(ms, kConnectTimeout.count() - 50);
  EXPECT_LT(ms, kConnectTimeout.count() + 2000);
}

}  // namespace
}  // namespace drovik
