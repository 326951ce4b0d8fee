#!/usr/bin/env python3
"""The exporter run as a program, against the simulated controller.

  drain       a probe is in flight when SIGTERM arrives: the exporter takes no more connections,
              answers the probe with the scan's own document, and exits 0.
  hup         the same with SIGHUP, which stops the exporter as SIGTERM does.
  kill        the exporter is killed (SIGKILL) while a scan runs: the scan's process ends soon
              after, on its own.
  startup     a KELVARN_SENSOR_DIR that names no directory: exit code 2 and a line that names it
              and the reason; a good start, a failed probe and the stop are one logfmt line each
              on standard error, and the line on standard output says where it serves.
  prometheus  Debian's Prometheus, started on loopback with the prometheus.yml of
              docs/prometheus.md (its intervals shortened, the exporter's address put in), scrapes
              Plant1.Prf and Cold1200.Prf through the exporter; the values it stores (read through
              its HTTP API) must equal what the sensor reads, and kelvarn_up must be 1 for both.
              Exits 77 (skipped) when the prometheus package is not installed.
  tls         the exporter with a web configuration file (certificates of a CA made by openssl
              here, client certificates required and checked, a user with a bcrypt hash made
              here): Prometheus scrapes /probe over HTTPS with the CA, its client certificate and
              the password, and stores kelvarn_up 1; a job with a wrong password stores up 0, as
              does one without a client certificate. Straight requests: a wrong or no password
              is 401 with a Basic challenge; a client without the CA, and one without a client
              certificate, fail the handshake. A faulty file stops the start (exit code 2, the
              file and the reason on standard error). Exits 77 when prometheus is not installed.

Usage: exporter_e2e_test.py drain|hup|kill|startup|prometheus|tls SOURCE_DIR BUILD_DIR
"""
import base64
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import warnings

MODE, SOURCE, BUILD = sys.argv[1], sys.argv[2], sys.argv[3]
KELVARN = os.path.join(BUILD, "bin", "kelvarn")
S7SIM = os.path.join(BUILD, "bin", "s7sim")
EXAMPLES = os.path.join(SOURCE, "examples")
SKIPPED = 77
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)


def clean_environment():
    return {k: v for k, v in os.environ.items() if not k.startswith("KELVARN_")}


def read(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def write(path, text):
    with open(path, "w", encoding="latin-1") as f:
        f.write(text)


class Processes:
    """Child processes of the test, stopped (SIGTERM, then SIGKILL) when it ends."""

    def __init__(self):
        self.started = []

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.started):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def start_sim(processes, config_text):
    fd, path = tempfile.mkstemp(prefix="s7sim-", suffix=".cfg")
    with os.fdopen(fd, "w") as f:
        f.write(config_text)
    sim = processes.start([S7SIM, "--port", "0", "--config", path], stdout=subprocess.PIPE)
    return "127.0.0.1:%d" % int(sim.stdout.readline())


def sensor_dir(tmp, name, record, profiles):
    """A sensor directory holding the dialect record and the example profiles, each pointed at
    its simulated controller: profiles maps a profile's file name to the controller's address."""
    directory = os.path.join(tmp, name)
    os.mkdir(directory)
    write(os.path.join(directory, "Kelvarn.Dialect"), record + "\n")
    for profile, address in profiles.items():
        text = re.sub(r"^IP-Addr\.\.\.\.: .*$", "IP-Addr....: " + address,
                      read(os.path.join(EXAMPLES, profile)), flags=re.M)
        write(os.path.join(directory, profile), text)
    return directory


def start_exporter(processes, directory, options=(), **kwargs):
    env = clean_environment()
    env["KELVARN_SENSOR_DIR"] = directory
    exporter = processes.start([KELVARN, "--serve", "127.0.0.1:0", *options], env=env,
                               stdout=subprocess.PIPE, text=True, **kwargs)
    line = exporter.stdout.readline()
    match = re.search(r"https?://(127\.0\.0\.1:\d+)/", line)
    if not match:
        raise SystemExit("the exporter did not start: %r" % line)
    return exporter, match.group(1)


def http_get(url, timeout=30, context=None, headers=None):
    request = urllib.request.Request(url, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=timeout, context=context) as answer:
            return answer.status, answer.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8", "replace")


def refuses_connections(address):
    host, port = address.split(":")
    try:
        socket.create_connection((host, int(port)), timeout=2).close()
        return False
    except OSError:
        return True


def probe_in_flight(tmp, processes, delay_ms):
    """An exporter whose one probe is scanning a controller that answers every request after
    `delay_ms`: the exporter, its address, the scraper's thread and where its answer goes."""
    sim = start_sim(processes, read(os.path.join(EXAMPLES, "plant1-sim.cfg"))
                    + "delay_ms %d\n" % delay_ms)
    directory = sensor_dir(tmp, "sensor", "Xml", {"Plant1.Prf": sim})
    exporter, address = start_exporter(processes, directory)
    answer = {}

    def probe():
        try:
            answer["reply"] = http_get(
                "http://%s/probe?profile=Plant1.Prf&keywords=Scan%%3DAll" % address)
        except OSError as error:
            answer["reply"] = (0, str(error))

    scraper = threading.Thread(target=probe)
    scraper.start()
    deadline = time.monotonic() + 10
    while "kelvarn_exporter_scans_in_flight 1" not in http_get("http://%s/metrics" % address)[1]:
        if time.monotonic() > deadline:
            raise SystemExit("the probe's scan never started")
        time.sleep(0.02)
    return exporter, address, scraper, answer


def drain(tmp, processes, stop_signal=signal.SIGTERM):
    exporter, address, scraper, answer = probe_in_flight(tmp, processes, 150)
    exporter.send_signal(stop_signal)
    deadline = time.monotonic() + 2
    while not refuses_connections(address) and time.monotonic() < deadline:
        time.sleep(0.02)
    expect(refuses_connections(address), "the stopping exporter still takes connections")
    scraper.join(timeout=60)
    status, body = answer.get("reply", (0, ""))
    expect(status == 200, "the probe in flight was answered %d: %r" % (status, body))
    expect(body and "kelvarn_error_info" not in body,
           "the probe in flight got no document of the scan's own: %r" % body)
    try:
        code = exporter.wait(timeout=10)
    except subprocess.TimeoutExpired:
        code = None
    expect(code == 0, "the exporter's exit code after %s: %r" % (stop_signal.name, code))


def hup(tmp, processes):
    drain(tmp, processes, signal.SIGHUP)


def child_pids(pid):
    """The processes `pid` started, from each of its threads' list of children."""
    children = []
    task_dir = "/proc/%d/task" % pid
    for task in os.listdir(task_dir):
        try:
            children += [int(c) for c in read(os.path.join(task_dir, task, "children")).split()]
        except OSError:
            pass
    return children


def runs(pid):
    """Whether the process exists and has not ended (a zombie has ended)."""
    try:
        return read("/proc/%d/stat" % pid).rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def kill(tmp, processes):
    # Each reply late by 2.5 s (the library waits 3 s): the scan would run on for many seconds.
    exporter, _, scraper, _ = probe_in_flight(tmp, processes, 2500)
    # The gate counts the scan in flight a moment before its process starts.
    deadline = time.monotonic() + 5
    scans = child_pids(exporter.pid)
    while not scans and time.monotonic() < deadline:
        time.sleep(0.02)
        scans = child_pids(exporter.pid)
    expect(len(scans) == 1, "the exporter's processes while one probe scans: %r" % scans)
    exporter.kill()
    exporter.wait(timeout=10)
    # Bounded generously: the kernel ends the scan as soon as its parent is gone.
    deadline = time.monotonic() + 5
    while any(runs(pid) for pid in scans) and time.monotonic() < deadline:
        time.sleep(0.02)
    expect(not any(runs(pid) for pid in scans),
           "the scan still runs after the exporter was killed: %r" % scans)
    scraper.join(timeout=60)


def startup(tmp, processes):
    env = clean_environment()
    missing = os.path.join(tmp, "missing")
    env["KELVARN_SENSOR_DIR"] = missing
    run = subprocess.run([KELVARN, "--serve", "127.0.0.1:0"], env=env, capture_output=True,
                         text=True, timeout=30)
    expect(run.returncode == 2, "exit code with a missing sensor directory: %d" % run.returncode)
    expect(missing in run.stderr and "No such file or directory" in run.stderr,
           "the line for a missing sensor directory: %r" % run.stderr)
    expect(run.stdout == "", "standard output with a missing sensor directory: %r" % run.stdout)

    directory = sensor_dir(tmp, "sensor", "Xml", {})
    log_path = os.path.join(tmp, "exporter.log")
    with open(log_path, "w") as log:
        exporter, address = start_exporter(processes, directory, stderr=log)
        status, _ = http_get("http://%s/probe?profile=Nope.Prf" % address)
        expect(status == 404, "a missing profile's status: %d" % status)
        exporter.send_signal(signal.SIGTERM)
        code = exporter.wait(timeout=30)
    expect(code == 0, "the exporter's exit code after SIGTERM: %r" % code)
    lines = read(log_path).splitlines()
    logfmt = r'^time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z level=(info|warn) msg='
    expect(len(lines) == 3 and all(re.match(logfmt, line) for line in lines),
           "the exporter's log is not three logfmt lines: %r" % lines)
    if len(lines) == 3:
        expect('msg="exporter started" address=http://%s/ sensor_dir=%s ' % (address, directory)
               in lines[0], "the start line: %r" % lines[0])
        expect(re.search(r'level=warn msg="probe failed" target=Nope\.Prf outcome=not_found '
                         r'duration_seconds=\d+\.\d{3} reason="no profile Nope\.Prf in the '
                         r'sensor directory"$', lines[1]), "the failed probe's line: %r" % lines[1])
        expect(lines[2].endswith('msg="stopping; answering the probes in flight" signal=SIGTERM'),
               "the stop line: %r" % lines[2])


def documented_prometheus_config():
    """The scrape configuration of docs/prometheus.md's section prometheus.yml, unindented."""
    page = read(os.path.join(SOURCE, "docs", "prometheus.md"))
    section = page.split("\n## prometheus.yml\n", 1)[1]
    block = re.search(r"^    scrape_configs:\n(?:(?:    .*)?\n)+", section, re.M).group(0)
    return "\n".join(line[4:] for line in block.rstrip().splitlines()) + "\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def perf_values(directory, profile):
    """The values the sensor reads, from its Nagios document's performance data (full precision),
    by label."""
    env = clean_environment()
    env["KELVARN_SENSOR_DIR"] = directory
    run = subprocess.run([KELVARN, profile, "Scan=All"], env=env, capture_output=True, text=True,
                         timeout=60)
    perf = run.stdout.split("\n", 1)[0].split("|", 1)
    expect(len(perf) == 2, "%s: the sensor's status line has no performance data: %r"
           % (profile, run.stdout))
    pairs = re.findall(r"'([^']*)'=(-?[0-9.]+(?:[eE][-+]?[0-9]+)?)", perf[-1])
    return {label: float(value) for label, value in pairs}


def prometheus_query(api, query):
    status, body = http_get(api + "/api/v1/query?" + urllib.parse.urlencode({"query": query}))
    if status != 200:
        return []
    return json.loads(body)["data"]["result"]


def same_numbers(a, b):
    return len(a) == len(b) and all(abs(x - y) <= 1e-6 * max(1.0, abs(y)) for x, y in zip(a, b))


def prometheus(tmp, processes):
    if shutil.which("prometheus") is None or shutil.which("promtool") is None:
        print("prometheus or promtool not installed (Debian package prometheus): skipped")
        sys.exit(SKIPPED)
    profiles = {
        "Plant1.Prf": start_sim(processes, read(os.path.join(EXAMPLES, "plant1-sim.cfg"))),
        "Cold1200.Prf": start_sim(processes, read(os.path.join(EXAMPLES, "cold1200-sim.cfg"))),
    }
    directory = sensor_dir(tmp, "sensor", "Xml", profiles)
    nagios_dir = sensor_dir(tmp, "nagios", "Nagios", profiles)
    exporter, address = start_exporter(processes, directory)

    config = documented_prometheus_config()
    expect("127.0.0.1:9952" in config and "scrape_interval: 60s" in config,
           "docs/prometheus.md's prometheus.yml changed its address or interval: %r" % config)
    config = (config.replace("127.0.0.1:9952", address)
              .replace("scrape_interval: 60s", "scrape_interval: 5s")
              .replace("scrape_timeout: 15s", "scrape_timeout: 5s"))
    config_path = os.path.join(tmp, "prometheus.yml")
    write(config_path, config)
    check = subprocess.run(["promtool", "check", "config", config_path], capture_output=True,
                           text=True)
    expect(check.returncode == 0, "promtool rejects docs/prometheus.md's configuration: %s"
           % (check.stdout + check.stderr))

    web = "127.0.0.1:%d" % free_port()
    log = open(os.path.join(tmp, "prometheus.log"), "w")
    processes.start(["prometheus", "--config.file=" + config_path,
                     "--storage.tsdb.path=" + os.path.join(tmp, "data"),
                     "--web.listen-address=" + web], stdout=log, stderr=subprocess.STDOUT)
    api = "http://" + web

    # Within a few scrape intervals: both profiles' controllers up, and the exporter's own job.
    # (A scrape timeout of 5 s leaves each scan a budget of 1.5 s, time enough under a sanitizer.)
    deadline = time.monotonic() + 30
    up = {}
    while time.monotonic() < deadline:
        try:
            up = {r["metric"].get("instance"): r["value"][1]
                  for r in prometheus_query(api, "kelvarn_up")}
            own = prometheus_query(api, 'up{job="kelvarn_exporter"}')
        except (OSError, ValueError):
            up, own = {}, []
        if len(up) == 2 and own:
            break
        time.sleep(0.5)
    expect(up == {"Plant1.Prf": "1", "Cold1200.Prf": "1"},
           "kelvarn_up as Prometheus stored it: %r (the exporter's answer: %r)"
           % (up, http_get("http://%s/probe?profile=Plant1.Prf&keywords=Scan%%3DAll" % address)))

    for profile in profiles:
        read_by_sensor = perf_values(nagios_dir, profile)
        stored = prometheus_query(api, 'kelvarn_value{instance="%s"}' % profile)
        stored_values = sorted(float(r["value"][1]) for r in stored)
        expect(read_by_sensor and same_numbers(stored_values, sorted(read_by_sensor.values())),
               "%s: Prometheus stored %r, the sensor read %r"
               % (profile, [(r["metric"], r["value"][1]) for r in stored], read_by_sensor))
        for r in stored:
            expect(r["metric"].get("profile") == profile and r["metric"].get("job") == "kelvarn",
                   "%s: a sample with the wrong labels: %r" % (profile, r["metric"]))
        not_ok = prometheus_query(api, 'kelvarn_read_ok{instance="%s"} != 1' % profile)
        expect(not not_ok, "%s: entries not read: %r" % (profile, not_ok))

    own = http_get("http://%s/metrics" % address)[1]
    lint = subprocess.run(["promtool", "check", "metrics"], input=own, capture_output=True,
                          text=True)
    expect(lint.returncode == 0, "promtool finds fault with /metrics: %s" % (lint.stdout + lint.stderr))


def make_certificates(directory):
    """A CA, a server certificate it signed for 127.0.0.1, and a client certificate it signed."""
    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], cwd=directory, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
            "-days", "2", "-subj", "/CN=Kelvarn test CA")
    for name, extensions in (("server", "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth"),
                             ("client", "extendedKeyUsage=clientAuth")):
        write(os.path.join(directory, name + ".ext"), extensions + "\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                name + ".csr", "-subj", "/CN=" + name)
        openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", name + ".crt", "-days", "2", "-extfile", name + ".ext")
    return {name: os.path.join(directory, name) for name in
            ("ca.crt", "server.crt", "server.key", "client.crt", "client.key")}


def bcrypt_hash(password):
    """A bcrypt hash by the system's crypt (Python's crypt module, deprecated but in Debian 12)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        import crypt
    return crypt.crypt(password, crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << 10))


def https_answer(url, context, user=None, password=None):
    """(status, WWW-Authenticate header) of a GET over TLS; (None, the failure) when the
    connection or its handshake failed."""
    headers = {}
    if user is not None:
        token = base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
        headers["Authorization"] = "Basic " + token
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers), timeout=10,
                                    context=context) as answer:
            answer.read()
            return answer.status, answer.headers.get("WWW-Authenticate")
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("WWW-Authenticate")
    except (urllib.error.URLError, OSError) as failure:
        return None, repr(failure)


def tls_context(files, ca=True, client_cert=True):
    context = ssl.create_default_context(cafile=files["ca.crt"] if ca else None)
    if client_cert:
        context.load_cert_chain(files["client.crt"], files["client.key"])
    return context


def tls(tmp, processes):
    if shutil.which("prometheus") is None or shutil.which("openssl") is None:
        print("prometheus or openssl not installed (Debian packages prometheus, openssl): skipped")
        sys.exit(SKIPPED)
    files = make_certificates(tmp)
    password = "correct horse battery staple"
    web_config = os.path.join(tmp, "web.yml")
    # The certificates are named relative to the file's directory.
    write(web_config,
          "tls_server_config:\n"
          "  cert_file: server.crt\n"
          "  key_file: server.key\n"
          "  client_auth_type: RequireAndVerifyClientCert\n"
          "  client_ca_file: ca.crt\n"
          "basic_auth_users:\n"
          "  prometheus: %s\n" % bcrypt_hash(password))
    sim = start_sim(processes, read(os.path.join(EXAMPLES, "plant1-sim.cfg")))
    directory = sensor_dir(tmp, "sensor", "Xml", {"Plant1.Prf": sim})
    log_path = os.path.join(tmp, "exporter.log")
    log = open(log_path, "w")
    exporter, address = start_exporter(processes, directory, ["--web.config.file=" + web_config],
                                       stderr=log)

    # Straight requests first: each kind of client the exporter must refuse, and the one it serves.
    metrics = "https://%s/metrics" % address
    right = https_answer(metrics, tls_context(files), "prometheus", password)
    expect(right == (200, None), "the right client and password: %r" % (right,))
    for what, user, given in (("a wrong password", "prometheus", "wrong"),
                              ("an unknown user", "grafana", password),
                              ("no password", None, None)):
        status, challenge = https_answer(metrics, tls_context(files), user, given)
        expect(status == 401 and challenge and challenge.startswith("Basic "),
               "%s: answered %r with the challenge %r" % (what, status, challenge))
    status, failure = https_answer(metrics, tls_context(files, ca=False), "prometheus", password)
    expect(status is None and "CERTIFICATE_VERIFY_FAILED" in failure,
           "a client without the CA was answered %r: %s" % (status, failure))
    status, failure = https_answer(metrics, tls_context(files, client_cert=False), "prometheus",
                                   password)
    expect(status is None, "a client without a certificate was answered %r" % status)
    status, failure = https_answer("http://%s/metrics" % address, None, "prometheus", password)
    expect(status is None, "plain HTTP was answered %r" % status)

    # Prometheus: the documented multi-target job over HTTPS with its client certificate and the
    # password; the same with a wrong password, and without a client certificate.
    def job(name, password_given, client_cert=True):
        tls_config = "      ca_file: %s\n" % files["ca.crt"]
        if client_cert:
            tls_config += "      cert_file: %s\n      key_file: %s\n" % (files["client.crt"],
                                                                         files["client.key"])
        return ("  - job_name: %s\n"
                "    scrape_interval: 2s\n"
                "    scrape_timeout: 2s\n"
                "    scheme: https\n"
                "    metrics_path: /probe\n"
                "    params:\n"
                "      profile: [Plant1.Prf]\n"
                "    tls_config:\n%s"
                "    basic_auth:\n"
                "      username: prometheus\n"
                "      password: %s\n"
                "    static_configs:\n"
                "      - targets: [\"%s\"]\n") % (name, tls_config, json.dumps(password_given),
                                                   address)
    config_path = os.path.join(tmp, "prometheus.yml")
    write(config_path, "scrape_configs:\n" + job("kelvarn", password) +
          job("wrong_password", "wrong") + job("no_client_cert", password, client_cert=False))
    web = "127.0.0.1:%d" % free_port()
    prometheus_log = open(os.path.join(tmp, "prometheus.log"), "w")
    processes.start(["prometheus", "--config.file=" + config_path,
                     "--storage.tsdb.path=" + os.path.join(tmp, "data"),
                     "--web.listen-address=" + web], stdout=prometheus_log,
                    stderr=subprocess.STDOUT)
    api = "http://" + web
    wanted = {"kelvarn": "1", "wrong_password": "0", "no_client_cert": "0"}
    deadline = time.monotonic() + 30
    up, kelvarn_up = {}, []
    while time.monotonic() < deadline:
        try:
            up = {r["metric"]["job"]: r["value"][1] for r in prometheus_query(api, "up")}
            kelvarn_up = [r["value"][1] for r in prometheus_query(api, "kelvarn_up")]
        except (OSError, ValueError, KeyError):
            up, kelvarn_up = {}, []
        if up == wanted and kelvarn_up == ["1"]:
            break
        time.sleep(0.5)
    expect(up == wanted, "Prometheus' up by job: %r (wanted %r)" % (up, wanted))
    expect(kelvarn_up == ["1"], "kelvarn_up as Prometheus stored it: %r" % kelvarn_up)

    # Nothing the exporter wrote holds the password.
    exporter.terminate()
    exporter.wait(timeout=60)
    log.close()
    expect(password not in read(log_path), "the exporter's log holds the password")

    # A file that names no client CA where the auth type needs one stops the start.
    write(web_config, "tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n"
                      "  client_auth_type: RequireAndVerifyClientCert\n")
    env = clean_environment()
    env["KELVARN_SENSOR_DIR"] = directory
    run = subprocess.run([KELVARN, "--serve", "127.0.0.1:0", "--web.config.file=" + web_config],
                         env=env, capture_output=True, text=True, timeout=30)
    expect(run.returncode == 2 and web_config in run.stderr and "client_ca_file" in run.stderr,
           "a faulty web config: exit code %r, %r" % (run.returncode, run.stderr))


def main():
    tmp = tempfile.mkdtemp(prefix="kelvarn-exporter-e2e-")
    processes = Processes()
    try:
        {"drain": drain, "hup": hup, "kill": kill, "startup": startup,
         "prometheus": prometheus, "tls": tls}[MODE](tmp, processes)
    finally:
        processes.stop_all()
        shutil.rmtree(tmp, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    print("%s: %s" % (MODE, "FAILED" if failures else "passed"))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
