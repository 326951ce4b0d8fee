#pragma once

// Runs a piece of a test in a child process inside a network namespace of its own (loopback only)
// whose resolver asks a name server on 127.0.0.1 that takes every query and answers none, with
// long resolver timeouts: a lookup without a bound of its own would hang for a minute. The
// machine's own network and files stay untouched (the namespace's mounts are private).
#include <arpa/inet.h>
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

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace kelvarn::testing {

// A name no file knows, so that a lookup must ask the name server.
inline constexpr char kUnresolvableName[] = "plc7.lookup-test.example";

struct TIsolatedRun {
  std::string SkipReason;  // not empty when the namespace could not be made
  std::string Report;      // what the body returned
  bool Ended = false;      // the child ended on its own within the bound
  int Status = 0;          // its wait status
  int Queries = 0;         // queries that reached the silent name server
};

namespace isolated_resolver_detail {

// Why the isolated resolver could not be set up; empty when it is ready.
inline std::string Isolate(const std::string& scratch) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    return std::string("cannot make a network namespace: ") + std::strerror(errno);
  }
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
  const std::pair<const char*, const char*> files[] = {
      {"/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n"},
      {"/etc/nsswitch.conf", "hosts: dns\n"},
  };
  for (const auto& [target, content] : files) {
    const std::string source = scratch + "/" + std::filesystem::path(target).filename().string();
    std::ofstream(source) << content;
    if (mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0) {
      return std::string("cannot bind a file over ") + target + ": " + std::strerror(errno);
    }
  }
  return std::string();
}

// The silent name server on 127.0.0.1:53; -1 when it cannot be made.
inline int SilentNameServer() {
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

inline int QueriesReceived(int server) {
  int count = 0;
  char datagram[512];
  while (recv(server, datagram, sizeof datagram, MSG_DONTWAIT) > 0) ++count;
  return count;
}

// The child's part: reports "skip REASON\n" or "ran QUERIES\n" and the body's report, then ends
// the process the ordinary way, whatever threads the body left behind.
[[noreturn]] inline void RunChild(int report_fd, const std::string& scratch,
                                  const std::function<std::string()>& body) {
  std::string reason = Isolate(scratch);
  int server = reason.empty() ? SilentNameServer() : -1;
  if (reason.empty() && server < 0) reason = "cannot listen on 127.0.0.1:53";
  std::string report;
  if (!reason.empty()) {
    report = "skip " + reason + "\n";
  } else {
    std::string body_report = body();
    report = "ran " + std::to_string(QueriesReceived(server)) + "\n" + body_report;
  }
  for (size_t done = 0; done < report.size();) {
    ssize_t n = write(report_fd, report.data() + done, report.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(report_fd);
  std::exit(0);
}

}  // namespace isolated_resolver_detail

// Runs `body` in the isolated child and waits at most `bound` for its report and its end.
inline TIsolatedRun RunWithSilentResolver(const std::function<std::string()>& body,
                                          std::chrono::seconds bound) {
  namespace detail = isolated_resolver_detail;
  TIsolatedRun run;
  char scratch[] = "/tmp/kelvarn-resolver-XXXXXX";
  int fds[2];
  if (mkdtemp(scratch) == nullptr || pipe(fds) != 0) {
    run.SkipReason = "cannot make a scratch directory or a pipe";
    return run;
  }
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    detail::RunChild(fds[1], scratch, body);
  }
  close(fds[1]);
  const auto give_up = std::chrono::steady_clock::now() + bound;
  std::string text;
  char chunk[4096];
  while (child > 0 && std::chrono::steady_clock::now() < give_up) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  close(fds[0]);
  while (child > 0 && std::chrono::steady_clock::now() < give_up &&
         !(run.Ended = waitpid(child, &run.Status, WNOHANG) == child)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (child > 0 && !run.Ended) {
    kill(child, SIGKILL);
    waitpid(child, &run.Status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);

  const size_t end = text.find('\n');
  const std::string head = text.substr(0, end);
  if (head.rfind("skip ", 0) == 0) {
    run.SkipReason = head.substr(5);
  } else if (head.rfind("ran ", 0) == 0) {
    run.Queries = std::atoi(head.c_str() + 4);
    run.Report = text.substr(end + 1);
  }
  return run;
}

}  // namespace kelvarn::testing
