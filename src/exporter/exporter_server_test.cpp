// The exporter's server on loopback against small stand-in programs in the sensor's place: each
// behaves as one kind of scan (clean, crashing, hanging, failing, printing too much), so that the
// answers to every kind can be pinned without a controller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "exporter/http/server.h"
#include "exporter/profile_access.h"
#include "exporter/scan_runner.h"
#include "exporter/service.h"
#include "output/exposition.h"

namespace kelvarn {
namespace {

using std::chrono::milliseconds;

struct TRawReply {
  int Status = 0;  // 0: no answer (the connection was refused or closed)
  std::string Head;
  std::string Body;
};

int ConnectLoopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends `request` as it stands and reads the answer until the server closes the connection.
TRawReply Exchange(std::uint16_t port, const std::string& request) {
  TRawReply reply;
  const int fd = ConnectLoopback(port);
  if (fd < 0) return reply;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) bytes.append(buffer, got);
  }
  const int recv_error = got < 0 ? errno : 0;
  close(fd);
  if (bytes.empty()) reply.Body = "no answer: " + std::string(strerror(recv_error));
  const std::size_t split = bytes.find("\r\n\r\n");
  if (bytes.rfind("HTTP/1.1 ", 0) != 0 || split == std::string::npos) return reply;
  reply.Status = std::atoi(bytes.c_str() + 9);
  reply.Head = bytes.substr(0, split);
  reply.Body = bytes.substr(split + 4);
  return reply;
}

// A connection to the server from the loopback address `source` (127.0.0.2: another client than
// 127.0.0.1); -1 when it cannot be made.
int ConnectFromAddress(const char* source, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout = {5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the server has closed `fd`: its end of the stream, or a reset, within `wait`.
bool ClosedByServer(int fd, std::chrono::milliseconds wait) {
  pollfd state = {fd, POLLIN, 0};
  if (poll(&state, 1, static_cast<int>(wait.count())) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TRawReply HttpGet(std::uint16_t port, const std::string& target, const std::string& headers = "") {
  return Exchange(port, "GET " + target + " HTTP/1.1\r\nHost: exporter\r\nConnection: close\r\n" +
                            headers + "\r\n");
}

void WriteTextFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Whether the process runs: it exists and is no zombie (a zombie has ended; only its parent
// has not collected it).
bool ProcessRuns(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string ignored;
  std::string state;
  return static_cast<bool>(stat_file >> ignored >> ignored >> state) && state != "Z";
}

class ExporterServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvarn-exporter-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    sensor_dir_ = root_ + "/sensor";
    mkdir(sensor_dir_.c_str(), 0755);
    WriteTextFile(sensor_dir_ + "/A.Prf", "IP-Addr....: 10.0.0.1\n* MW10: Speed\n");
    WriteTextFile(sensor_dir_ + "/A2.Prf", "IP-Addr....: 10.0.0.1\n* MW12: Level\n");
    WriteTextFile(sensor_dir_ + "/B.Prf", "IP-Addr....: 10.0.0.2\n* MW10: Speed\n");
    marker_ = root_ + "/ran";
  }

  void TearDown() override {
    server_.reset();
    std::system(("rm -rf '" + root_ + "'").c_str());
  }

  // Serves with a stand-in program whose shell text is `script`; it leaves a mark when it runs.
  void Serve(const std::string& script, TScanLimits limits = Limits(),
             THttpLimits http = THttpLimits{}) {
    const std::string program = root_ + "/stand-in";
    WriteTextFile(program, "#!/bin/sh\ntouch '" + marker_ + "'\n" + script + "\n", 0755);
    ServeProgram(program, limits, http);
  }

  void ServeProgram(const std::string& program, TScanLimits limits = Limits(),
                    THttpLimits http = THttpLimits{}) {
    runner_ = std::make_unique<TProcessScanRunner>(program, limits);
    TServiceSettings settings{sensor_dir_, 4};
    settings.Log = [this](const std::string& line) {
      std::lock_guard lock(logs_mutex_);
      logs_.push_back(line);
    };
    service_ = std::make_unique<TExporterService>(settings, *runner_);
    TResult<std::unique_ptr<THttpServer>> started = THttpServer::Start(
        {"127.0.0.1", 0}, [this](const THttpCall& call) { return service_->Answer(call); }, http);
    ASSERT_TRUE(started) << started.Text();
    server_ = std::move(*started);
  }

  static TScanLimits Limits() {
    TScanLimits limits;
    limits.Grace = milliseconds(200);
    limits.MaxOutputBytes = 1 << 20;
    return limits;
  }

  TRawReply Probe(const std::string& query, const std::string& headers = "") {
    return HttpGet(server_->Port(), "/probe?" + query, headers);
  }

  // The exporter's own counter of probes that ended so.
  std::string ProbesCounted(const std::string& outcome) {
    const std::string body = HttpGet(server_->Port(), "/metrics").Body;
    const std::string key = "kelvarn_exporter_probes_total{outcome=\"" + outcome + "\"} ";
    const std::size_t at = body.find(key);
    return at == std::string::npos
               ? "?"
               : body.substr(at + key.size(), body.find('\n', at) - at - key.size());
  }

  // A sample of the exporter's own metrics as the service has it now, asked without a connection
  // (all of them may be taken); "?" when there is none.
  std::string MetricNow(const std::string& series) {
    THttpCall call;
    call.Method = "GET";
    call.Path = "/metrics";
    const std::string body = "\n" + service_->Answer(call).Body;
    const std::size_t at = body.find("\n" + series + " ");
    if (at == std::string::npos) return "?";
    const std::size_t value = at + series.size() + 2;
    return body.substr(value, body.find('\n', value) - value);
  }

  // Waits (at most `limit`) until the metric reads `value`; false when it never did.
  bool AwaitMetric(const std::string& series, const std::string& value,
                   milliseconds limit = milliseconds(10000)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (MetricNow(series) != value) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }

  // The log lines the service has written so far.
  std::vector<std::string> Logs() {
    std::lock_guard lock(logs_mutex_);
    return logs_;
  }

  std::string root_;
  std::string sensor_dir_;
  std::string marker_;
  std::mutex logs_mutex_;
  std::vector<std::string> logs_;
  std::unique_ptr<TScanRunner> runner_;
  std::unique_ptr<TExporterService> service_;
  std::unique_ptr<THttpServer> server_;
};

TEST_F(ExporterServerTest, AScanRunsTheProgramWithTheContractsArgumentsAndEnvironment) {
  // It lists its open descriptors (but the one the shell reads the script through), its
  // arguments and the variables of the contract.
  // (The glob's own directory descriptor is closed by the time it is tested, and no command of
  // the loop redirects, which the shell would do by keeping a copy of the descriptor.)
  Serve(
      "printf '# fds:'\n"
      "for f in /proc/$$/fd/*; do [ -e \"$f\" ] && ! [ \"$f\" -ef \"$0\" ] && "
      "printf ' %s' \"${f##*/}\"; done\n"
      "printf '\\nkelvarn_up{profile=\"%s\"} 1\\n# args:' \"$1\"; printf ' [%s]' \"$@\"\n"
      "printf '\\n# env: %s %s %s\\n' \"$KELVARN_SENSOR_DIR\" \"$KELVARN_DIALECT\" "
      "\"$KELVARN_RUN_BUDGET_MS\"");
  // A descriptor left open, as by whoever started the server, must not reach the scan.
  const int left_open = open("/dev/null", O_RDONLY);
  const TRawReply reply = Probe("profile=A.Prf&keywords=Scan%3DAll+DBase,",
                                "X-Prometheus-Scrape-Timeout-Seconds: 10\r\n");
  close(left_open);
  EXPECT_EQ(reply.Status, 200);
  EXPECT_NE(reply.Head.find(std::string("Content-Type: ") + kExpositionContentType),
            std::string::npos)
      << reply.Head;
  const std::string expected_start =
      "# fds: 0 1 2\n"
      "kelvarn_up{profile=\"A.Prf\"} 1\n"
      "# args: [A.Prf] [Scan=All] [DBase,]\n"
      "# env: " +
      sensor_dir_ + " Prometheus ";
  ASSERT_EQ(reply.Body.substr(0, expected_start.size()), expected_start) << reply.Body;
  // The budget: the scrape timeout less the answer's half second and the document's second, less
  // the little the probe took to start it.
  const int budget = std::atoi(reply.Body.c_str() + expected_start.size());
  EXPECT_LE(budget, 8500);
  EXPECT_GT(budget, 8000);
  // Without the scraper's timeout the scan has the sensor's own budget.
  const std::string body = Probe("profile=B.Prf").Body;
  EXPECT_GT(std::atoi(body.c_str() + body.rfind(' ')), 39500) << body;
  EXPECT_EQ(ProbesCounted("scanned"), "2");
}

// Each kind of scan that gives no document of its own is answered 200 with kelvarn_up 0 and the
// reason, counted under its outcome, and the server goes on serving.
TEST_F(ExporterServerTest, AScanThatFailsInAnyWayIsAnsweredAsAScanThatReachedNoController) {
  // The scans that hang get the shortest budget (a scrape timeout of 1 s leaves 250 ms); the
  // others a long one, so that a busy machine that starts a shell slowly cannot make them time out.
  struct TCase {
    const char* what;
    std::string script;
    const char* reason;
    const char* outcome;
    bool hangs = false;
  } cases[] = {
      {"crash", "echo 'kelvarn_up 1'; kill -SEGV $$", "ended by signal 11 (Segmentation fault)",
       "scan_failed"},
      {"non-zero exit", "echo 'kelvarn_up 1'; exit 3", "ended with exit code 3", "scan_failed"},
      {"no document", "exit 0", "printed no document", "scan_failed"},
      {"hang past the budget", "sleep 30 & echo $! > '" + root_ + "/sleeper'; wait",
       "still running after its budget of 250 ms and 200 ms of grace; ended", "timed_out", true},
      {"closes its output and hangs", "exec >&-; sleep 30",
       "still running after its budget of 250 ms", "timed_out", true},
      {"huge output", "head -c 3000000 /dev/zero | tr '\\0' x", "printed more than 1048576 bytes",
       "scan_failed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Serve(c.script);
    const auto start = std::chrono::steady_clock::now();
    const TRawReply reply =
        Probe("profile=A.Prf", std::string("X-Prometheus-Scrape-Timeout-Seconds: ") +
                                   (c.hangs ? "1" : "30") + "\r\n");
    // A scan that hangs is ended: the probe never waits for it.
    if (c.hangs) {
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_EQ(reply.Status, 200);
    EXPECT_NE(reply.Body.find("kelvarn_up{profile=\"A.Prf\"} 0\n"), std::string::npos)
        << reply.Body;
    EXPECT_NE(reply.Body.find(c.reason), std::string::npos) << reply.Body;
    EXPECT_EQ(ProbesCounted(c.outcome), "1");
    EXPECT_EQ(HttpGet(server_->Port(), "/").Status, 200);
  }
  // The hanging scan's own child went down with it.
  std::ifstream sleeper_file(root_ + "/sleeper");
  pid_t sleeper = 0;
  ASSERT_TRUE(sleeper_file >> sleeper);
  std::string state;
  std::ifstream stat_file("/proc/" + std::to_string(sleeper) + "/stat");
  std::string ignored;
  if (stat_file >> ignored >> ignored >> state) {
    EXPECT_EQ(state, "Z") << "sleep still runs";
  }
}

TEST_F(ExporterServerTest, TheFailedScanExpositionIsExactlyTheSensorsWithTheReasonEscaped) {
  WriteTextFile(sensor_dir_ + "/Q\"uote.Prf", "IP-Addr....: 10.0.0.9\n");
  Serve("exit 7");
  const TRawReply reply = Probe("profile=Q%22uote.Prf");
  EXPECT_EQ(reply.Body,
            "# HELP kelvarn_up Whether the scan reached the controller (1) or not (0).\n"
            "# TYPE kelvarn_up gauge\n"
            "kelvarn_up{profile=\"Q\\\"uote.Prf\"} 0\n"
            "# HELP kelvarn_error_info Why the scan reached no controller, in the error label.\n"
            "# TYPE kelvarn_error_info gauge\n"
            "kelvarn_error_info{profile=\"Q\\\"uote.Prf\",error=\"the scan ended with exit "
            "code 7\"} 1\n");
  EXPECT_EQ(EscapeLabelValue("a\nb\"c\\"), "a\\nb\\\"c\\\\");
}

TEST_F(ExporterServerTest, AProgramThatCannotStartIsAFailedScan) {
  ServeProgram(root_ + "/no-such-program");
  const TRawReply reply = Probe("profile=A.Prf");
  EXPECT_EQ(reply.Status, 200) << reply.Body;
  EXPECT_NE(reply.Body.find("error=\"the scan could not be started: No such file or directory\""),
            std::string::npos)
      << reply.Body;
}

// The safety table: requests that must be refused before anything is read, each with its status
// and reason; the stand-in never runs.
TEST_F(ExporterServerTest, BadRequestsAreRefusedAndNothingIsRead) {
  mkdir((sensor_dir_ + "/sub").c_str(), 0755);
  symlink((sensor_dir_ + "/A.Prf").c_str(), (sensor_dir_ + "/link.Prf").c_str());
  symlink("/etc/passwd", (sensor_dir_ + "/passwd").c_str());
  mkfifo((sensor_dir_ + "/fifo.Prf").c_str(), 0644);
  // A second name, in the sensor directory, of a file that stands outside it.
  WriteTextFile(root_ + "/elsewhere.Prf", "IP-Addr....: 10.0.0.9\n");
  link((root_ + "/elsewhere.Prf").c_str(), (sensor_dir_ + "/hard.Prf").c_str());
  Serve("echo 'kelvarn_up 1'");
  struct TCase {
    std::string request;
    int status;
    const char* reason;
  } cases[] = {
      {"GET /probe?profile=..%2F..%2Fetc%2Fpasswd", 400, "path separator"},
      {"GET /probe?profile=%2Fetc%2Fpasswd", 400, "path separator"},
      {"GET /probe?profile=sub%5C..%5CA.Prf", 400, "path separator"},
      {"GET /probe?profile=..", 400, "names a directory"},
      {"GET /probe?profile=--serve", 400, "begins with '-'"},
      {"GET /probe?profile=A.Prf%00.txt", 400, "control character"},
      {"GET /probe?profile=sub", 400, "no regular file"},
      {"GET /probe?profile=link.Prf", 400, "no regular file"},
      {"GET /probe?profile=passwd", 400, "no regular file"},
      {"GET /probe?profile=fifo.Prf", 400, "no regular file"},
      {"GET /probe?profile=hard.Prf", 400,
       "hard.Prf has 2 names (hard links): a profile has one, in the sensor directory"},
      {"GET /probe?profile=Nope.Prf", 404, "no profile Nope.Prf"},
      // A name's bytes outside printable ASCII are never echoed raw.
      {"GET /probe?profile=K%FChl%C3%A4.Prf", 404,
       "no profile K\\xFChl\\xC3\\xA4.Prf in the sensor directory\n"},
      {"GET /probe", 400, "no profile"},
      {"GET /probe?profile", 400, "is empty"},
      {"GET /probe?profile=A.Prf&profile=B.Prf", 400, "given twice"},
      {"GET /probe?profile=A%ZZ", 400, "percent-encoding"},
      {"GET /probe?profile=A.Prf%", 400, "percent-encoding"},
      {"GET /probe?profile=A.Prf&target=x", 400, "unknown parameter 'target'"},
      {"GET /probe?profile=A.Prf&keywords=Scan=All+Profiler.Prf", 400, "trace file"},
      {"GET /probe?profile=A.Prf&keywords=1+2+3+4+5", 400, "more than 4 keywords"},
      {"GET /probe?profile=A.Prf&keywords=" + std::string(2000, 'x'), 400, "longer than 1024"},
      {"GET /probe?profile=" + std::string(100000, 'x'), 414, ""},
      {"POST /probe?profile=A.Prf", 405, "use GET"},
      {"GET /nothing", 404, "serves /probe"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 80));
    const TRawReply reply =
        Exchange(server_->Port(), c.request + " HTTP/1.1\r\nHost: e\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.Status, c.status) << reply.Head;
    EXPECT_NE(reply.Body.find(c.reason), std::string::npos) << reply.Body;
    for (const char byte : reply.Body) {
      EXPECT_TRUE((byte >= 0x20 && byte < 0x7F) || byte == '\n') << reply.Body;
    }
  }
  const TRawReply big_headers = HttpGet(server_->Port(), "/probe?profile=A.Prf",
                                        "X-Big: " + std::string(20000, 'h') + "\r\n");
  EXPECT_EQ(big_headers.Status, 431) << big_headers.Head;
  EXPECT_FALSE(Exists(marker_)) << "a refused probe ran a scan";
  // The server still serves, and a good probe runs a scan.
  EXPECT_EQ(Probe("profile=A.Prf").Status, 200);
  EXPECT_TRUE(Exists(marker_));
}

TEST_F(ExporterServerTest, AnUnreadableSensorDirectoryGivesUpZeroWithoutAScan) {
  Serve("echo 'kelvarn_up 1'");
  std::system(("mv '" + sensor_dir_ + "' '" + sensor_dir_ + ".gone'").c_str());
  TRawReply reply = Probe("profile=A.Prf");
  EXPECT_EQ(reply.Status, 200);
  EXPECT_NE(reply.Body.find("kelvarn_up{profile=\"A.Prf\"} 0"), std::string::npos);
  EXPECT_NE(reply.Body.find("the sensor directory " + sensor_dir_ +
                            " cannot be read: No such file or directory"),
            std::string::npos)
      << reply.Body;
  WriteTextFile(sensor_dir_, "a file where the directory was");
  reply = Probe("profile=A.Prf");
  EXPECT_NE(reply.Body.find("cannot be read: Not a directory"), std::string::npos) << reply.Body;
  EXPECT_FALSE(Exists(marker_));
  EXPECT_EQ(ProbesCounted("unreadable"), "2");
}

TEST_F(ExporterServerTest, AProfileThatVanishesDuringItsScanIsNotFoundNextTime) {
  // The stand-in deletes its profile and answers as the sensor does for a missing profile.
  Serve(
      "rm -f \"$KELVARN_SENSOR_DIR/$1\"\n"
      "echo 'kelvarn_up{profile=\"A.Prf\"} 0'");
  EXPECT_EQ(Probe("profile=A.Prf").Body, "kelvarn_up{profile=\"A.Prf\"} 0\n");
  EXPECT_EQ(Probe("profile=A.Prf").Status, 404);
  EXPECT_EQ(Probe("profile=B.Prf").Status, 200);
}

TEST_F(ExporterServerTest, ScansOfOneControllerRunOneAtATimeOthersSideBySide) {
  const std::string log = root_ + "/scans.log";
  Serve("echo \"start $1 $(date +%s%N)\" >> '" + log +
        "'\nsleep 0.3\n"
        "echo \"end $1 $(date +%s%N)\" >> '" +
        log + "'\necho 'kelvarn_up 1'");
  std::vector<std::thread> scrapers;
  for (const char* profile : {"A.Prf", "A2.Prf", "B.Prf"}) {
    scrapers.emplace_back(
        [this, profile] { EXPECT_EQ(Probe(std::string("profile=") + profile).Status, 200); });
  }
  for (std::thread& scraper : scrapers) scraper.join();
  std::map<std::string, std::pair<long long, long long>> spans;
  std::ifstream lines(log);
  std::string kind, profile;
  long long at;
  while (lines >> kind >> profile >> at) {
    (kind == "start" ? spans[profile].first : spans[profile].second) = at;
  }
  ASSERT_EQ(spans.size(), 3u);
  const auto overlap = [&](const std::string& x, const std::string& y) {
    return spans[x].first < spans[y].second && spans[y].first < spans[x].second;
  };
  EXPECT_FALSE(overlap("A.Prf", "A2.Prf")) << "two scans of 10.0.0.1 at once";
  EXPECT_TRUE(overlap("B.Prf", "A.Prf") || overlap("B.Prf", "A2.Prf"))
      << "the scan of 10.0.0.2 waited for 10.0.0.1";
}

TEST_F(ExporterServerTest, AProbeWaitingForItsControllerPastItsBudgetIsAnsweredBusy) {
  Serve("sleep 1; echo 'kelvarn_up 1'");
  std::thread first([this] { EXPECT_EQ(Probe("profile=A.Prf").Status, 200); });
  std::this_thread::sleep_for(milliseconds(200));
  const TRawReply reply = Probe("profile=A2.Prf", "X-Prometheus-Scrape-Timeout-Seconds: 1.5\r\n");
  first.join();
  EXPECT_NE(reply.Body.find("waited its whole budget of 250 ms for another scan of 10.0.0.1:102"),
            std::string::npos)
      << reply.Body;
  EXPECT_EQ(ProbesCounted("busy"), "1");
}

// A slow controller's probes whose clients all give up at once, holding every connection the
// server takes: they leave the queue, the scan under way ends with whatever it started, and a
// probe of another controller is answered as soon as the connections are let go, not after the
// abandoned probes' budget of 40 s.
TEST_F(ExporterServerTest, AbandonedProbesLeaveTheQueueAndTheirScanEnds) {
  constexpr int kAbandoned = 8;
  const std::string pids = root_ + "/pids";
  THttpLimits http;
  http.MaxConnections = kAbandoned;
  Serve(
      "if [ \"$1\" = B.Prf ]; then echo 'kelvarn_up 1'; exit 0; fi\n"
      "sleep 30 & echo \"$$ $!\" >> '" +
          pids + "'; wait",
      Limits(), http);
  std::vector<int> clients;
  for (int i = 0; i < kAbandoned; ++i) {
    const int fd = ConnectLoopback(server_->Port());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /probe?profile=A.Prf HTTP/1.1\r\nHost: e\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    clients.push_back(fd);
  }
  // One probe scans (its scan has started its child), the others wait for its controller.
  ASSERT_TRUE(AwaitMetric("kelvarn_exporter_scans_in_flight", "1"));
  ASSERT_TRUE(AwaitMetric("kelvarn_exporter_probes_waiting", std::to_string(kAbandoned - 1)));
  const auto scan_start_limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadFileText(pids).find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < scan_start_limit) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  for (const int fd : clients) close(fd);

  // While every connection is taken a new one is refused: try again until it is answered.
  const auto start = std::chrono::steady_clock::now();
  TRawReply reply;
  while (reply.Status != 200 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(15)) {
    reply = Probe("profile=B.Prf");
    if (reply.Status != 200) std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(reply.Status, 200) << reply.Body;
  EXPECT_EQ(reply.Body, "kelvarn_up 1\n");
  EXPECT_TRUE(AwaitMetric("kelvarn_exporter_scans_in_flight", "0"));
  EXPECT_TRUE(AwaitMetric("kelvarn_exporter_probes_waiting", "0"));
  EXPECT_TRUE(AwaitMetric("kelvarn_exporter_probes_total{outcome=\"abandoned\"}",
                          std::to_string(kAbandoned)));
  // The one scan that ran ended, and the child it started with it; no abandoned probe started
  // another.
  std::ifstream started(pids);
  pid_t shell = 0;
  pid_t sleeper = 0;
  ASSERT_TRUE(started >> shell >> sleeper);
  EXPECT_FALSE(started >> shell) << "an abandoned probe started a scan";
  EXPECT_FALSE(ProcessRuns(shell));
  EXPECT_FALSE(ProcessRuns(sleeper));
  int logged = 0;
  for (const std::string& line : Logs()) {
    logged += line.find(" target=A.Prf outcome=abandoned ") != std::string::npos;
  }
  EXPECT_EQ(logged, kAbandoned);
}

// A profile swapped again and again, while probes run, for a link to a file outside the sensor
// directory (a symbolic link, and a hard link): no answer ever holds the outside file's controller
// or values. Each probe is answered from the profile it opened, or refused.
TEST_F(ExporterServerTest, AProfileSwappedForALinkToAFileOutsideIsNeverRead) {
  const std::string outside = root_ + "/outside.Prf";
  WriteTextFile(outside, "IP-Addr....: 10.66.66.66\n* MW10: Secret\n");
  const std::string inside = "IP-Addr....: 10.0.0.3\n* MW10: Speed\n";
  const std::string swapped = sensor_dir_ + "/Swap.Prf";
  WriteTextFile(swapped, inside);
  // The stand-in reads its profile as the sensor does: from standard input when told so, else
  // from the file.
  Serve(
      "echo 'kelvarn_up 1'\n"
      "if [ \"$KELVARN_PROFILE_STDIN\" = 1 ]; then cat; else cat \"$KELVARN_SENSOR_DIR/$1\"; fi");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string next = sensor_dir_ + "/next";
    for (int round = 0; !stop && round < 1000000; ++round) {
      unlink(next.c_str());
      if (round % 3 == 0) WriteTextFile(next, inside);
      if (round % 3 == 1) symlink(outside.c_str(), next.c_str());
      if (round % 3 == 2) link(outside.c_str(), next.c_str());
      rename(next.c_str(), swapped.c_str());
    }
  });
  int answered = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int probe = 0; probe < 150 && std::chrono::steady_clock::now() < give_up; ++probe) {
    const TRawReply reply = Probe("profile=Swap.Prf");
    ASSERT_EQ(reply.Body.find("10.66.66.66"), std::string::npos) << reply.Body;
    ASSERT_EQ(reply.Body.find("Secret"), std::string::npos) << reply.Body;
    if (reply.Body == "kelvarn_up 1\n" + inside) {
      ++answered;
    } else if (reply.Status == 200) {
      // A profile replaced between its open and the look that confirms it is not read either.
      EXPECT_NE(reply.Body.find("was replaced while it was opened; it was not read"),
                std::string::npos)
          << reply.Body;
    } else {
      EXPECT_EQ(reply.Status, 400) << reply.Body;
      EXPECT_TRUE(reply.Body.find("is no regular file") != std::string::npos ||
                  reply.Body.find(" names (hard links)") != std::string::npos)
          << reply.Body;
    }
  }
  stop = true;
  swapper.join();
  // How many probes of the race found the profile whole depends on the machine's load; once the
  // swapping ends, the profile is read as any other.
  std::printf("probes that read the profile during the swapping: %d\n", answered);
  WriteTextFile(swapped + ".tmp", inside);
  ASSERT_EQ(rename((swapped + ".tmp").c_str(), swapped.c_str()), 0);
  EXPECT_EQ(Probe("profile=Swap.Prf").Body, "kelvarn_up 1\n" + inside);
}

TEST_F(ExporterServerTest, AProfileLargerThanAnyTheSensorReadsIsRefusedUnread) {
  Serve("printf 'kelvarn_up 1\\n# bytes %s\\n' \"$(wc -c)\"");
  // 300 MiB that take no room on disk: read, they would take as much of the server's memory.
  const std::string big = sensor_dir_ + "/Big.Prf";
  WriteTextFile(big, "IP-Addr....: 10.0.0.8\n");
  ASSERT_EQ(truncate(big.c_str(), off_t{300} << 20), 0);
  TRawReply reply = Probe("profile=Big.Prf");
  EXPECT_EQ(reply.Status, 200);
  EXPECT_NE(reply.Body.find("kelvarn_up{profile=\"Big.Prf\"} 0\n"), std::string::npos)
      << reply.Body;
  EXPECT_NE(reply.Body.find("error=\"the profile Big.Prf is 314572800 bytes long, more than the "
                            "1048576 a profile may have; it was not read\""),
            std::string::npos)
      << reply.Body;
  EXPECT_FALSE(Exists(marker_));
  EXPECT_EQ(ProbesCounted("unreadable"), "1");
  // A profile of just the bound reaches its scan whole, on standard input.
  const std::string header = "IP-Addr....: 10.0.0.8\n";
  WriteTextFile(sensor_dir_ + "/Full.Prf",
                header + std::string(kMaxProfileBytes - header.size(), '#'));
  reply = Probe("profile=Full.Prf");
  EXPECT_EQ(reply.Body, "kelvarn_up 1\n# bytes " + std::to_string(kMaxProfileBytes) + "\n");
}

// A wait for the scan's output that fails is no time-out: the answer says what failed.
TEST_F(ExporterServerTest, AFailedWaitForTheScansOutputIsAFailedScanWithTheSystemsReason) {
  TScanLimits limits = Limits();
  limits.Poll = [](pollfd*, nfds_t, int) {
    errno = ENOMEM;
    return -1;
  };
  Serve("sleep 30", limits);
  const TRawReply reply = Probe("profile=A.Prf");
  EXPECT_NE(reply.Body.find("error=\"the scan's output could not be read: Cannot allocate memory; "
                            "ended\""),
            std::string::npos)
      << reply.Body;
  EXPECT_EQ(ProbesCounted("scan_failed"), "1");
  EXPECT_EQ(ProbesCounted("timed_out"), "0");
}

// Whatever a scan does, the answer goes out half a second before the scraper's timeout, with the
// reason: the grace a scan has past its budget gives way to that.
TEST_F(ExporterServerTest, AHangingScanIsAnsweredBeforeTheScrapeTimeout) {
  TScanLimits limits = Limits();
  limits.Grace = std::chrono::seconds(60);
  Serve("trap '' TERM INT HUP; sleep 60", limits);
  const auto start = std::chrono::steady_clock::now();
  const TRawReply reply = Probe("profile=A.Prf", "X-Prometheus-Scrape-Timeout-Seconds: 4\r\n");
  // Bounded generously: a scan ended only at its grace would take a minute.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(reply.Body.find("kelvarn_up{profile=\"A.Prf\"} 0\n"), std::string::npos) << reply.Body;
  EXPECT_NE(reply.Body.find("the scan was still running when the answer was due, before the "
                            "scraper's timeout (its budget was 2"),
            std::string::npos)
      << reply.Body;
  EXPECT_EQ(ProbesCounted("timed_out"), "1");
  // A timeout too short for any scan is answered at once, and says so.
  const TRawReply no_time = Probe("profile=A.Prf", "X-Prometheus-Scrape-Timeout-Seconds: 0.5\r\n");
  EXPECT_NE(no_time.Body.find("the scrape timeout of 0.5 s leaves no time for a scan"),
            std::string::npos)
      << no_time.Body;
}

TEST_F(ExporterServerTest, AFailedProbeLogsOneLineWithoutTheRequestsHeaders) {
  Serve("if [ \"$1\" = B.Prf ]; then echo 'kelvarn_up 1'; else exit 7; fi");
  EXPECT_EQ(Probe("profile=B.Prf").Status, 200);
  EXPECT_TRUE(Logs().empty()) << Logs()[0];
  Probe("profile=A.Prf", "Authorization: Basic c2VjcmV0OnNlc2FtZQ==\r\n");
  Probe("profile=Nope%0A.Prf");
  const std::vector<std::string> logs = Logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(logs[0].starts_with("time=")) << logs[0];
  EXPECT_NE(logs[0].find(" level=warn msg=\"probe failed\" target=A.Prf outcome=scan_failed "
                         "duration_seconds="),
            std::string::npos)
      << logs[0];
  EXPECT_TRUE(logs[0].ends_with(" reason=\"the scan ended with exit code 7\"\n")) << logs[0];
  EXPECT_EQ(logs[0].find("c2VjcmV0"), std::string::npos) << logs[0];
  // The target as the request gave it, escaped.
  EXPECT_NE(logs[1].find(" target=\"Nope\\n.Prf\" outcome=bad_request "), std::string::npos)
      << logs[1];
}

TEST_F(ExporterServerTest, IdleConnectionsTimeOutAndNeverHoldUpAProbe) {
  THttpLimits http;
  http.IdleTimeoutSeconds = 1;
  Serve("sleep 2; echo 'kelvarn_up 1'", Limits(), http);
  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) {
    const int fd = ConnectLoopback(server_->Port());
    ASSERT_GE(fd, 0);
    // Half of them stop in the middle of a request line.
    if (i % 2 == 1) send(fd, "GET /probe?prof", 15, MSG_NOSIGNAL);
    idle.push_back(fd);
  }
  // A probe whose scan takes longer than the idle timeout is still answered in full.
  const TRawReply reply = Probe("profile=A.Prf");
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body, "kelvarn_up 1\n");
  // By now the silent connections have been closed by the server.
  int closed = 0;
  for (const int fd : idle) {
    char byte;
    timeval timeout = {0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (recv(fd, &byte, 1, 0) <= 0 && errno != EAGAIN) ++closed;
    close(fd);
  }
  EXPECT_EQ(closed, 100);
}

// 300 connections from 127.0.0.1 that each send a byte every half second (so that no idle timeout
// ever ends them) neither shut out a client of another address nor stay open past the request
// deadline; nor does a kept-alive connection that drips its second request after an answer.
TEST_F(ExporterServerTest, ASlowDripFromOneAddressShutsOutNoOtherClient) {
  THttpLimits http;
  http.RequestDeadlineSeconds = 2;
  Serve("echo 'kelvarn_up 1'", Limits(), http);
  const auto start = std::chrono::steady_clock::now();
  std::vector<int> drips;
  for (int i = 0; i < 300; ++i) {
    const int fd = ConnectLoopback(server_->Port());
    ASSERT_GE(fd, 0);
    send(fd, "G", 1, MSG_NOSIGNAL);
    drips.push_back(fd);
  }
  // Another client's probe is answered, in its usual time (the bound only keeps a failure from
  // hanging).
  const int other = ConnectFromAddress("127.0.0.2", server_->Port());
  ASSERT_GE(other, 0) << strerror(errno);
  const std::string probe =
      "GET /probe?profile=A.Prf HTTP/1.1\r\nHost: e\r\nConnection: close\r\n\r\n";
  send(other, probe.data(), probe.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t got; (got = recv(other, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  close(other);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << "another client was shut out: " << answer;
  EXPECT_NE(answer.find("kelvarn_up 1"), std::string::npos) << answer;

  // Every dripping connection is closed by the deadline, though each keeps sending; the loop
  // stops at 8 s, four times the deadline.
  std::vector<bool> closed(drips.size(), false);
  std::size_t open = drips.size();
  while (open > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
    for (std::size_t i = 0; i < drips.size(); ++i) {
      if (closed[i]) continue;
      if (ClosedByServer(drips[i], milliseconds(0))) {
        closed[i] = true;
        --open;
      } else {
        send(drips[i], "E", 1, MSG_NOSIGNAL);
      }
    }
    std::this_thread::sleep_for(milliseconds(500));
  }
  EXPECT_EQ(open, 0u) << "dripping connections still open after 8 s";
  for (const int fd : drips) close(fd);

  // A kept-alive connection of a third address: its first request is answered, and the deadline
  // for its second, which it drips, counts from that answer.
  const int kept = ConnectFromAddress("127.0.0.3", server_->Port());
  ASSERT_GE(kept, 0);
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: e\r\n\r\n";
  send(kept, request.data(), request.size(), MSG_NOSIGNAL);
  std::string first;
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  while (head_end == std::string::npos || first.size() < head_end + 4 + length) {
    const ssize_t got = recv(kept, buffer, sizeof buffer, 0);
    ASSERT_GT(got, 0) << "the kept-alive connection's first answer did not come whole: " << first;
    first.append(buffer, got);
    head_end = first.find("\r\n\r\n");
    const std::size_t field = first.find("Content-Length: ");
    if (field != std::string::npos) length = std::atoi(first.c_str() + field + 16);
  }
  EXPECT_EQ(first.rfind("HTTP/1.1 200 ", 0), 0u) << first;
  EXPECT_EQ(first.find("Connection: close"), std::string::npos) << first;
  const auto answered = std::chrono::steady_clock::now();
  bool kept_closed = false;
  while (!kept_closed && std::chrono::steady_clock::now() - answered < std::chrono::seconds(8)) {
    send(kept, "G", 1, MSG_NOSIGNAL);
    kept_closed = ClosedByServer(kept, milliseconds(500));
  }
  EXPECT_TRUE(kept_closed) << "the kept-alive connection's dripped request was never cut off";
  close(kept);
}

// Targets the HTTP layer refuses before any page sees them, each answered with its status (none
// left without an answer), and HEAD, which runs no scan: the stand-in never runs.
TEST_F(ExporterServerTest, OversizedAndMalformedTargetsAreAnsweredAndHeadRunsNoScan) {
  Serve("echo 'kelvarn_up 1'");
  std::string many = "profile=A.Prf";
  for (int i = 0; i < 500; ++i) many += "&p" + std::to_string(i) + "=1";
  struct TCase {
    std::string request;
    int status;
    const char* reason;
  } cases[] = {
      {"GET /probe?" + many, 400, "more than 16 parameters"},
      {"GET /probe?profile=A.Prf&keywords=" + std::string(16000, 'x'), 400, "longer than 4096"},
      {"GET /probe?profile=A.Prf&keywords=" + std::string(16 * 1024, 'x'), 414,
       "longer than 16384"},
      {"GET /probe%00junk?profile=A.Prf", 400, "encoded NUL"},
      {"GET /metrics%00?profile=A.Prf", 400, "encoded NUL"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    const TRawReply reply =
        Exchange(server_->Port(), c.request + " HTTP/1.1\r\nHost: e\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.Status, c.status) << reply.Head << reply.Body;
    EXPECT_NE(reply.Body.find(c.reason), std::string::npos) << reply.Body;
  }
  // Every size of target around the limits gets an answer: none fills the connection's memory so
  // far that the answer no longer fits (the library would then close without one).
  for (std::size_t size = 15000; size <= 24000; size += 97) {
    SCOPED_TRACE(size);
    const std::string request = "GET /probe?profile=A.Prf&keywords=" + std::string(size, 'x') +
                                " HTTP/1.1\r\nHost: e\r\nUser-Agent: Prometheus/2.42.0\r\n"
                                "Accept: text/plain\r\nConnection: close\r\n\r\n";
    const int status = Exchange(server_->Port(), request).Status;
    EXPECT_TRUE(status == 400 || status == 414 || status == 431) << status;
  }

  // HEAD: the status and content type GET gives, no body, no scan.
  for (const char* path : {"/probe?profile=A.Prf", "/metrics", "/", "/nothing"}) {
    SCOPED_TRACE(path);
    const TRawReply head =
        Exchange(server_->Port(),
                 std::string("HEAD ") + path + " HTTP/1.1\r\nHost: e\r\nConnection: close\r\n\r\n");
    const std::string content_type = [](const std::string& head_text) {
      const std::size_t at = head_text.find("Content-Type: ");
      return at == std::string::npos ? "" : head_text.substr(at, head_text.find('\r', at) - at);
    }(head.Head);
    EXPECT_TRUE(head.Body.empty()) << head.Body;
    if (std::string(path).rfind("/probe", 0) == 0) {
      EXPECT_EQ(head.Status, 200);
      EXPECT_EQ(content_type, std::string("Content-Type: ") + kExpositionContentType);
    } else {
      const TRawReply get = HttpGet(server_->Port(), path);
      EXPECT_EQ(head.Status, get.Status);
      EXPECT_NE(get.Head.find(content_type), std::string::npos) << get.Head << content_type;
      EXPECT_FALSE(content_type.empty());
    }
  }
  EXPECT_FALSE(Exists(marker_)) << "a refused request or a HEAD ran a scan";
  EXPECT_EQ(ProbesCounted("scanned"), "0");

  // A page that is not there is answered without a byte of what was asked for.
  const TRawReply missing = Exchange(
      server_->Port(), "GET /<script>\x7f\xfe%41 HTTP/1.1\r\nHost: e\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(missing.Status, 404);
  EXPECT_EQ(missing.Body, "not found: the exporter serves /probe, /metrics and /\n");
}

// A handler that waits for its client's hang-up sees it over TLS as over plain HTTP: the client
// sends a whole request, then closes its connection while the answer is being made.
TEST_F(ExporterServerTest, AClientThatHangsUpIsSeenGoneOverTlsAsOverPlainHttp) {
  const std::string make = "cd '" + root_ +
                           "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout tls.key -out "
                           "tls.crt -days 2 -subj /CN=127.0.0.1 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
  const auto text_of = [](const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "TLS" : "plain HTTP");
    TWebConfig web;
    if (tls) web.Tls = TTlsSettings{text_of(root_ + "/tls.crt"), text_of(root_ + "/tls.key")};
    std::atomic<bool> answering{false};
    std::atomic<bool> saw_gone{false};
    TResult<std::unique_ptr<THttpServer>> started = THttpServer::Start(
        {"127.0.0.1", 0},
        [&](const THttpCall& call) {
          answering = true;
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!call.ClientGone() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(milliseconds(10));
          }
          saw_gone = call.ClientGone();
          return THttpAnswer{200, "text/plain", "too late\n"};
        },
        THttpLimits{}, web);
    ASSERT_TRUE(started) << started.Text();
    std::unique_ptr<THttpServer> server = std::move(*started);
    const std::string port = std::to_string(server->Port());
    // The client sends its request, and hangs up a second later (openssl's client on the end of
    // its input).
    const std::string client =
        tls ? "(printf 'GET / HTTP/1.1\\r\\nHost: e\\r\\n\\r\\n'; sleep 1) | "
              "timeout 20 openssl s_client -connect 127.0.0.1:" +
                  port + " >/dev/null 2>&1"
            : "";
    std::thread hang_up([&] {
      if (tls) {
        std::system(client.c_str());
        return;
      }
      const int fd = ConnectLoopback(server->Port());
      const std::string request = "GET / HTTP/1.1\r\nHost: e\r\n\r\n";
      send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      close(fd);
    });
    hang_up.join();
    EXPECT_TRUE(answering) << "the request never reached the handler";
    server.reset();  // waits for the handler
    EXPECT_TRUE(saw_gone) << "the client's hang-up was not seen";
  }
}

TEST_F(ExporterServerTest, ASecondServerOnTheSamePortFails) {
  Serve("echo 'kelvarn_up 1'");
  const auto second = THttpServer::Start(
      {"127.0.0.1", server_->Port()}, [](const THttpCall&) { return THttpAnswer{}; },
      THttpLimits{});
  ASSERT_FALSE(second);
  EXPECT_NE(second.Text().find("cannot listen on 127.0.0.1:"), std::string::npos) << second.Text();
  const auto no_address = THttpServer::Start({"localhost", 0}, nullptr, THttpLimits{});
  ASSERT_FALSE(no_address);
  EXPECT_EQ(no_address.Text(), "'localhost' is no IPv4 or IPv6 address");
}

TEST_F(ExporterServerTest, DrainingAnswersTheProbesInFlightThenStops) {
  const std::string started = root_ + "/started";
  Serve("touch '" + started + "'; sleep 0.5; echo 'kelvarn_up 1'");
  TRawReply in_flight;
  std::thread scraper([&] { in_flight = Probe("profile=A.Prf"); });
  while (!Exists(started)) std::this_thread::sleep_for(milliseconds(5));
  const std::uint16_t port = server_->Port();
  EXPECT_TRUE(server_->Drain(std::chrono::seconds(10)));
  scraper.join();
  EXPECT_EQ(in_flight.Status, 200);
  EXPECT_EQ(in_flight.Body, "kelvarn_up 1\n");
  EXPECT_EQ(ConnectLoopback(port), -1) << "the server still takes connections";
}

}  // namespace
}  // namespace kelvarn
