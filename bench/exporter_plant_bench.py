#!/usr/bin/env python3
"""The exporter at plant scale: 200 simulated controllers scraped by a real Prometheus.

Each controller is an s7sim of its own on a loopback address, 127.0.0.2 to 127.0.0.201, all on
one fixed port (10102 unless told; an ordinary user cannot bind port 102), serving
examples/plant1-sim.cfg; each has a profile in a temporary sensor directory, the 10 entries of
examples/Plant1.Prf with its IP-Addr pointed at it (Plant001.Prf ... Plant200.Prf). One
`kelvarn --serve` exporter on loopback answers for all of them. Two phases:

1. The probe's overhead over a scan, before Prometheus starts: a few hundred probes, one at a
   time, spread over the controllers (the script's own HTTP client, one kept-alive connection),
   each followed by a run of the sensor itself for the same profile
   (KELVARN_DIALECT=Prometheus kelvarn NAME Scan=All, with KELVARN_SENSOR_DIR). Prints the
   median latency of a probe, the median wall time of a scan (process start to exit), their
   difference (goal: within 5 ms) and ratio, and the CPU time per probe (the exporter's user and
   system time and its reaped scans', from /proc/PID/stat) next to the scan's own. Every answer
   must be the scan's own document, equal to the sensor's but for the scan's duration.
2. Debian's Prometheus, on loopback with a temporary storage directory, scrapes all 200
   targets through the exporter every 15 s (scrape_timeout 10 s), for 5 minutes unless told.
   From Prometheus' API: the scrapes (samples of `up`, in all and the fewest and most of one
   target), the failed ones (`up` 0 or `kelvarn_up` 0; goal: none) and the scrape durations;
   from the exporter's /metrics and /proc: the probes answered by outcome, the CPU time per
   probe, and its resident memory (at the start of the phase, its peak, and at the end).

The machine is shared and noisy: medians, and ratios rather than absolute times, are what to
compare.

Two builds side by side (before and after a change): with --baseline OTHER_BUILD, each build
has its own exporter over the same sensor directory and controllers (BUILD_DIR's s7sim). In
phase 1 the builds take turns probe by probe (A B A B ...); in phase 2 one Prometheus scrapes
both exporters at once, a job per build with the same 200 targets, so that a change of the
machine's load falls on both alike. Rows show OTHER_BUILD (A), BUILD_DIR (B) and B/A.

Usage: bench/exporter_plant_bench.py [BUILD_DIR] [--minutes M] [--probes N] [--controllers N]
                                     [--port P] [--baseline OTHER_BUILD]
       (default: build, 5 minutes, 300 probes, 200 controllers, port 10102)
Exits 1 when an answer is wrong, a scrape failed, or a probe's overhead is above 5 ms (for any
build), 2 when the plant cannot be set up.
"""
import argparse
import collections
import http.client
import json
import os
import re
import resource
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

import build_pair  # bench/build_pair.py

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
EXAMPLES = os.path.join(ROOT, "examples")
FIRST_HOST = 2  # 127.0.0.1 is left to the exporter and Prometheus
MOST_CONTROLLERS = 254 - FIRST_HOST + 1  # up to 127.0.0.254
SCRAPE_INTERVAL_S = 15
SCRAPE_TIMEOUT_S = 10
OVERHEAD_GOAL_MS = 5.0
WARM_UP_PROBES = 10
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# Descriptors the benchmark and its children may need: the simulators' pipes while they start,
# the exporters' connections (at most 256 each) and Prometheus'.
FILE_LIMIT = 4096


class SetupError(Exception):
    """The plant could not be set up: a program did not start or answer."""


class Children:
    """The processes the benchmark starts, each in a process group of its own (so that the
    terminal's Ctrl-C reaches the script alone, which then stops them in order). stop_all() ends
    them stage by stage, the last started first: SIGTERM to the whole stage, a grace period, then
    SIGKILL to whatever group is left."""

    def __init__(self):
        self.stages = []  # (grace seconds, [processes])

    def stage(self, grace):
        self.stages.append((grace, []))

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, process_group=0, **kwargs)
        self.stages[-1][1].append(process)
        return process

    def stop_all(self):
        while self.stages:
            grace, processes = self.stages.pop()
            self._signal(processes, signal.SIGTERM)
            deadline = time.monotonic() + grace
            for process in processes:
                try:
                    process.wait(timeout=max(0.1, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    pass
            self._signal(processes, signal.SIGKILL)
            for process in processes:
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    print("process %d did not end after SIGKILL" % process.pid, file=sys.stderr)

    @staticmethod
    def _signal(processes, number):
        for process in processes:
            # Only a process not yet reaped: its number is still ours and names its group.
            if process.poll() is None:
                try:
                    os.killpg(process.pid, number)
                except ProcessLookupError:
                    pass


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = FILE_LIMIT if hard == resource.RLIM_INFINITY else min(FILE_LIMIT, hard)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))


def clean_environment(sensor_dir):
    env = {k: v for k, v in os.environ.items() if not k.startswith("KELVARN_")}
    env["KELVARN_SENSOR_DIR"] = sensor_dir
    return env


def first_line(stream, seconds):
    """The first line a child prints, or "" when it prints none within `seconds`."""
    ready, _, _ = select.select([stream], [], [], seconds)
    return stream.readline() if ready else ""


def read(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def log_tail(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()[-1500:]


def write(path, text):
    with open(path, "w", encoding="latin-1") as f:
        f.write(text)


# --- the plant ------------------------------------------------------------------------------


def start_simulators(children, s7sim, config_path, count, port):
    """One s7sim per controller, each bound to its own loopback address; their addresses."""
    addresses = []
    for index in range(count):
        host = "127.0.0.%d" % (FIRST_HOST + index)
        process = children.start([s7sim, "--port", str(port), "--bind", host,
                                  "--config", config_path], stdout=subprocess.PIPE)
        line = first_line(process.stdout, 10)
        # The port is all s7sim prints on standard output; its pipe is not needed any more.
        process.stdout.close()
        if line.strip() != str(port).encode():
            raise SetupError("s7sim did not start on %s:%d (is the port taken? --port chooses "
                             "another)" % (host, port))
        addresses.append("%s:%d" % (host, port))
    return addresses


def write_sensor_dir(directory, addresses):
    """The dialect record and a profile per controller; the profiles' names."""
    # The exporter's scans and the direct runs both take the Prometheus dialect from the
    # environment; the record only makes the directory a sensor directory.
    write(os.path.join(directory, "Kelvarn.Dialect"), "Nagios\n")
    plant = read(os.path.join(EXAMPLES, "Plant1.Prf"))
    names = []
    for number, address in enumerate(addresses, 1):
        name = "Plant%03d.Prf" % number
        write(os.path.join(directory, name),
              re.sub(r"^IP-Addr\.\.\.\.: .*$", "IP-Addr....: " + address, plant, flags=re.M))
        names.append(name)
    return names


class Exporter:
    """A build's `kelvarn --serve` on a free loopback port, its state read from /metrics and
    /proc."""

    def __init__(self, children, build, sensor_dir, log_path):
        self.build = build
        self.log_path = log_path
        with open(log_path, "w") as log:
            self.process = children.start([build.sensor, "--serve", "127.0.0.1:0"],
                                          env=clean_environment(sensor_dir),
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=log, text=True)
        line = first_line(self.process.stdout, 30)
        match = re.search(r"http://(127\.0\.0\.1:\d+)/", line)
        if not match:
            raise SetupError("the exporter of %s did not start: %r (log %s)"
                             % (build.directory, line, log_tail(log_path)))
        self.address = match.group(1)
        self.pid = self.process.pid

    def outcomes(self):
        """kelvarn_exporter_probes_total by outcome."""
        host, port = self.address.split(":")
        connection = http.client.HTTPConnection(host, int(port), timeout=30)
        try:
            connection.request("GET", "/metrics")
            text = connection.getresponse().read().decode("utf-8", "replace")
        finally:
            connection.close()
        return {outcome: int(count) for outcome, count in
                re.findall(r'^kelvarn_exporter_probes_total\{outcome="(\w+)"\} (\d+)$', text,
                           re.M)}

    def cpu_seconds(self):
        """User and system time of the exporter and of its reaped children, the scans."""
        with open("/proc/%d/stat" % self.pid) as f:
            text = f.read()
        # Fields after the command's closing parenthesis, from the state (field 3) on: utime,
        # stime, cutime and cstime are fields 14 to 17.
        fields = text[text.rindex(")") + 2:].split()
        return sum(int(value) for value in fields[11:15]) / CLOCK_TICKS

    def memory_kib(self):
        """Resident memory now and its peak over the exporter's life (VmRSS, VmHWM)."""
        values = {}
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
        return values.get("VmRSS", 0), values.get("VmHWM", 0)

    def open_files(self):
        return len(os.listdir("/proc/%d/fd" % self.pid))

    def snapshot(self):
        outcomes = self.outcomes()
        return {"cpu": self.cpu_seconds(), "answered": sum(outcomes.values()),
                "outcomes": outcomes, "rss": self.memory_kib()[0]}


# --- phase 1: a probe against a scan of the same profile -----------------------------------


def without_duration(document):
    """A document with the scan's duration masked: the one line two scans of one controller
    may write differently."""
    return re.sub(r"^(kelvarn_scan_duration_seconds\{[^}]*\}) \S+$", r"\1 -", document, flags=re.M)


class ProbeClient:
    """One kept-alive connection to an exporter, opened again when the exporter has closed it."""

    def __init__(self, address):
        self.host, port = address.split(":")
        self.port = int(port)
        self.connection = None

    def probe(self, profile):
        """The probe's latency in seconds, its status and body."""
        for attempt in (1, 2):
            if self.connection is None:
                self.connection = http.client.HTTPConnection(self.host, self.port, timeout=60)
            start = time.perf_counter()
            try:
                self.connection.request("GET",
                                        "/probe?profile=%s&keywords=Scan%%3DAll" % profile)
                answer = self.connection.getresponse()
                body = answer.read().decode("utf-8", "replace")
                return time.perf_counter() - start, answer.status, body
            except (OSError, http.client.HTTPException) as error:
                self.connection.close()
                self.connection = None
                if attempt == 2:
                    return time.perf_counter() - start, 0, str(error)
        raise AssertionError("unreachable")

    def close(self):
        if self.connection is not None:
            self.connection.close()


def direct_scan(sensor, env, profile):
    """One run of the sensor: wall seconds (process start to exit), CPU seconds, exit code,
    document. The sensor's own run budget (40 s) bounds it."""
    start = time.perf_counter()
    child = subprocess.Popen([sensor, profile, "Scan=All"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE)
    document = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    took = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    child.stdout.close()
    return took, usage.ru_utime + usage.ru_stime, child.returncode, \
        document.decode("utf-8", "replace")


def overhead_phase(exporters, sensor_dir, profiles, probes):
    """Probes and direct scans in turn, builds in turn; per build the measures of phase 1."""
    env = clean_environment(sensor_dir)
    env["KELVARN_DIALECT"] = "Prometheus"
    clients = [ProbeClient(e.address) for e in exporters]
    results = [{"probe": [], "scan": [], "scan_cpu": [], "wrong": []} for _ in exporters]
    before = [(e.cpu_seconds(), sum(e.outcomes().values())) for e in exporters]
    # Normally 20 to 50 ms per probe and scan; the bound only keeps a stuck machine from
    # holding the run for ever.
    deadline = time.monotonic() + 60 + 2.0 * (WARM_UP_PROBES + probes) * len(exporters)
    done = 0
    try:
        for turn in range(WARM_UP_PROBES + probes):
            if time.monotonic() > deadline:
                print("  phase 1 stopped at its time limit after %d probes per build" % done)
                break
            profile = profiles[turn % len(profiles)]
            for exporter, client, result in zip(exporters, clients, results):
                latency, status, body = client.probe(profile)
                took, cpu, code, document = direct_scan(exporter.build.sensor, env, profile)
                up = 'kelvarn_up{profile="%s"} 1\n' % profile
                if status != 200 or up not in body or "kelvarn_error_info" in body:
                    result["wrong"].append("probe of %s: %d %r" % (profile, status, body[:300]))
                elif code != 0 or up not in document:
                    result["wrong"].append("scan of %s: exit %d %r" % (profile, code,
                                                                        document[:300]))
                elif without_duration(body) != without_duration(document):
                    result["wrong"].append("probe and scan of %s differ:\n%s\n---\n%s"
                                           % (profile, body, document))
                if turn >= WARM_UP_PROBES:
                    result["probe"].append(latency * 1000)
                    result["scan"].append(took * 1000)
                    result["scan_cpu"].append(cpu * 1000)
            if turn >= WARM_UP_PROBES:
                done += 1
    finally:
        for client in clients:
            client.close()
    for exporter, result, (cpu, answered) in zip(exporters, results, before):
        probes_answered = sum(exporter.outcomes().values()) - answered
        result["cpu_per_probe"] = (exporter.cpu_seconds() - cpu) * 1000 / max(1, probes_answered)
    return results


# --- phase 2: Prometheus scrapes the plant ---------------------------------------------------


def job_name(build):
    return "kelvarn_" + build.tag if build.tag else "kelvarn"


def prometheus_config(exporters, profiles):
    """The multi-target configuration of docs/prometheus.md, a job per build; JSON is YAML too."""
    jobs = []
    for exporter in exporters:
        jobs.append({
            "job_name": job_name(exporter.build),
            "metrics_path": "/probe",
            "params": {"keywords": ["Scan=All"]},
            "static_configs": [{"targets": profiles}],
            "relabel_configs": [
                {"source_labels": ["__address__"], "target_label": "__param_profile"},
                {"source_labels": ["__param_profile"], "target_label": "instance"},
                {"target_label": "__address__", "replacement": exporter.address},
            ],
        })
    return json.dumps({
        "global": {"scrape_interval": "%ds" % SCRAPE_INTERVAL_S,
                   "scrape_timeout": "%ds" % SCRAPE_TIMEOUT_S},
        "scrape_configs": jobs,
    }, indent=2) + "\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def http_get(url, timeout=30):
    try:
        with urllib.request.urlopen(url, timeout=timeout) as answer:
            return answer.status, answer.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8", "replace")
    except OSError as error:
        return 0, str(error)


class Prometheus:
    """Debian's prometheus on a free loopback port with the storage in the work directory."""

    def __init__(self, children, work, config):
        config_path = os.path.join(work, "prometheus.yml")
        write(config_path, config)
        check = subprocess.run(["promtool", "check", "config", config_path],
                               capture_output=True, text=True, timeout=60)
        if check.returncode != 0:
            raise SetupError("promtool rejects the configuration: " + check.stdout + check.stderr)
        self.log_path = os.path.join(work, "prometheus.log")
        self.api = "http://127.0.0.1:%d" % free_port()
        with open(self.log_path, "w") as log:
            self.process = children.start(
                ["prometheus", "--config.file=" + config_path,
                 "--storage.tsdb.path=" + os.path.join(work, "prometheus-data"),
                 "--web.listen-address=" + self.api[len("http://"):]],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while http_get(self.api + "/-/ready", timeout=5)[0] != 200:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise SetupError("Prometheus did not become ready: " + log_tail(self.log_path))
            time.sleep(0.5)

    def query(self, expression, at):
        status, body = http_get(self.api + "/api/v1/query?" + urllib.parse.urlencode(
            {"query": expression, "time": "%.3f" % at}), timeout=60)
        if status != 200:
            raise SetupError("Prometheus answered %d to %s: %s" % (status, expression, body[:500]))
        return json.loads(body)["data"]["result"]

    def samples(self, expression, at):
        """Every sample of a range selector: a list of (labels, value)."""
        return [(series["metric"], float(value)) for series in self.query(expression, at)
                for _, value in series["values"]]

    def targets(self, job):
        status, body = http_get(self.api + "/api/v1/targets?state=active")
        if status != 200:
            return []
        return [t for t in json.loads(body)["data"]["activeTargets"]
                if t["labels"].get("job") == job]


def scrape_phase(children, work, exporters, profiles, minutes):
    """Prometheus scrapes every profile through every exporter for `minutes`; per build the
    measures of phase 2."""
    prometheus = Prometheus(children, work, prometheus_config(exporters, profiles))
    started = time.time()
    before = [e.snapshot() for e in exporters]
    peaks = [b["rss"] for b in before]
    end = time.monotonic() + minutes * 60
    next_report = time.monotonic() + 60
    # One reading of each exporter's memory every 5 s; bounded by the phase's end.
    while time.monotonic() < end:
        time.sleep(min(5.0, max(0.0, end - time.monotonic())))
        if prometheus.process.poll() is not None:
            raise SetupError("Prometheus ended: " + log_tail(prometheus.log_path))
        peaks = [max(p, e.memory_kib()[0]) for p, e in zip(peaks, exporters)]
        if time.monotonic() >= next_report and time.monotonic() < end:
            next_report += 60
            print("  %.0f of %g minutes" % ((time.time() - started) / 60, minutes), flush=True)
    after = [e.snapshot() for e in exporters]
    at = time.time()
    # A sample bears the time its scrape started; the scrapes started before `at` are all
    # stored once their timeout has passed.
    time.sleep(SCRAPE_TIMEOUT_S + 1)
    window = "[%ds]" % int(at - started + 2 * SCRAPE_INTERVAL_S)
    results = []
    for exporter, first, last, peak in zip(exporters, before, after, peaks):
        job = 'job="%s"' % job_name(exporter.build)
        up_samples = prometheus.samples("up{%s}%s" % (job, window), at)
        up = [v for _, v in up_samples]
        per_target = collections.Counter(labels.get("instance") for labels, _ in up_samples)
        kelvarn_up = [v for _, v in prometheus.samples("kelvarn_up{%s}%s" % (job, window), at)]
        durations = [1000 * v for _, v in prometheus.samples(
            "scrape_duration_seconds{%s}%s" % (job, window), at)]
        errors = sorted({labels.get("error", "") for labels, _ in prometheus.samples(
            "kelvarn_error_info{%s}%s" % (job, window), at)})
        targets = prometheus.targets(job_name(exporter.build))
        answered = last["answered"] - first["answered"]
        # The kernel updates VmHWM lazily; a reading of VmRSS can be above it.
        rss_peak = max(peak, last["rss"], exporter.memory_kib()[1])
        results.append({
            "targets": len(targets),
            "targets_down": [(t["labels"].get("instance"), t.get("lastError"))
                             for t in targets if t.get("health") != "up"],
            "scrapes": len(up), "up_0": up.count(0.0),
            "kelvarn_up": len(kelvarn_up), "kelvarn_up_0": kelvarn_up.count(0.0),
            "errors": errors, "durations": durations,
            "per_target": [per_target.get(profile, 0) for profile in profiles],
            "answered": answered,
            "outcomes": {k: v - first["outcomes"].get(k, 0) for k, v in last["outcomes"].items()
                         if v - first["outcomes"].get(k, 0)},
            "cpu_per_probe": (last["cpu"] - first["cpu"]) * 1000 / max(1, answered),
            "rss_start": first["rss"], "rss_peak": rss_peak, "rss_end": last["rss"],
            "open_files": exporter.open_files(),
        })
    return results, prometheus


# --- report ----------------------------------------------------------------------------------


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else 0.0


def median(values):
    return statistics.median(values) if values else 0.0


def heading(builds):
    if len(builds) == 1:
        print("%-46s %12s" % ("", "value"))
    else:
        print("%-46s %12s %12s %7s" % ("", "A", "B", "B/A"))


def row(label, values, form="%.1f", ratio=True):
    """One measure per build; with two builds also B/A."""
    cells = ["%12s" % (form % v) for v in values]
    if len(values) == 2 and ratio:
        # A difference of medians can come out at or below 0 on a noisy machine: no ratio then.
        meaningful = values[0] > 0 and values[1] >= 0
        cells.append("%7s" % ("%.2f" % (values[1] / values[0]) if meaningful else "-"))
    print("%-46s %s" % (label, " ".join(cells)))


def report_overhead(results, builds):
    heading(builds)
    row("probes / direct scans timed (each)", [len(r["probe"]) for r in results], "%d",
        ratio=False)
    probe = [median(r["probe"]) for r in results]
    scan = [median(r["scan"]) for r in results]
    overhead = [p - s for p, s in zip(probe, scan)]
    row("probe latency, median ms", probe, "%.2f")
    row("probe latency, 95th percentile ms", [percentile(r["probe"], 0.95) for r in results],
        "%.2f")
    row("direct scan wall time, median ms", scan, "%.2f")
    row("overhead: probe - scan, medians, ms", overhead, "%.2f")
    row("ratio probe / scan, medians", [p / s if s else 0 for p, s in zip(probe, scan)], "%.2f")
    row("exporter CPU per probe (itself + scan) ms", [r["cpu_per_probe"] for r in results],
        "%.2f")
    row("direct scan CPU (user + sys), median ms", [median(r["scan_cpu"]) for r in results],
        "%.2f")
    row("wrong answers", [len(r["wrong"]) for r in results], "%d", ratio=False)
    for build, result in zip(builds, results):
        for wrong in result["wrong"][:3]:
            print("  %s wrong: %s" % (build.tag or "", wrong))
    return overhead


def report_scrapes(results, builds):
    heading(builds)
    row("targets (health up at the end)",
        [r["targets"] - len(r["targets_down"]) for r in results], "%d")
    row("scrapes (samples of up)", [r["scrapes"] for r in results], "%d")
    row("scrapes per target, fewest", [min(r["per_target"]) for r in results], "%d")
    row("scrapes per target, most", [max(r["per_target"]) for r in results], "%d")
    row("failed scrapes: up 0", [r["up_0"] for r in results], "%d")
    row("failed scrapes: kelvarn_up 0", [r["kelvarn_up_0"] for r in results], "%d")
    row("samples of kelvarn_up", [r["kelvarn_up"] for r in results], "%d")
    row("scrape duration, median ms", [median(r["durations"]) for r in results], "%.2f")
    row("scrape duration, 95th percentile ms",
        [percentile(r["durations"], 0.95) for r in results], "%.2f")
    row("scrape duration, worst ms", [max(r["durations"], default=0) for r in results], "%.2f")
    row("probes answered (exporter's /metrics)", [r["answered"] for r in results], "%d")
    row("exporter CPU per probe (itself + scan) ms", [r["cpu_per_probe"] for r in results],
        "%.2f")
    row("exporter resident KiB, phase start", [r["rss_start"] for r in results], "%d")
    row("exporter resident KiB, peak", [r["rss_peak"] for r in results], "%d")
    row("exporter resident KiB, end", [r["rss_end"] for r in results], "%d")
    row("exporter open files, end", [r["open_files"] for r in results], "%d")
    for build, result in zip(builds, results):
        tag = build.tag + " " if build.tag else ""
        print("  %sprobes by outcome: %s" % (tag, ", ".join(
            "%s %d" % item for item in sorted(result["outcomes"].items())) or "none"))
        for error in result["errors"][:5]:
            print("  %skelvarn_error_info: %s" % (tag, error))
        for instance, error in result["targets_down"][:5]:
            print("  %starget %s down: %s" % (tag, instance, error))


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    build_pair.add_arguments(parser)
    parser.add_argument("--minutes", type=float, default=5.0,
                        help="how long Prometheus scrapes (default 5)")
    parser.add_argument("--probes", type=int, default=300,
                        help="probes and direct scans per build in phase 1 (default 300)")
    parser.add_argument("--controllers", type=int, default=200,
                        help="simulated controllers, 127.0.0.2 on (default 200, at most %d)"
                             % MOST_CONTROLLERS)
    parser.add_argument("--port", type=int, default=10102,
                        help="the port every simulated controller listens on (default 10102)")
    options = parser.parse_args()
    if not 1 <= options.controllers <= MOST_CONTROLLERS:
        parser.error("--controllers must be 1 to %d" % MOST_CONTROLLERS)
    if options.minutes <= 0 or options.probes < 1:
        parser.error("--minutes and --probes must be positive")
    return options


def stop_on_signal(number, _frame):
    # SystemExit unwinds through the finally blocks, which stop every process started.
    raise SystemExit(128 + number)


def main():
    options = parse_arguments()
    builds = build_pair.builds_of(options)
    for program in ("prometheus", "promtool"):
        if shutil.which(program) is None:
            sys.exit("%s is not installed (Debian package prometheus)" % program)
    for build in builds:
        if not os.access(build.sensor, os.X_OK):
            sys.exit("no sensor at %s" % build.sensor)
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)
    raise_file_limit()

    children = Children()
    work = tempfile.mkdtemp(prefix="kelvarn-plant-bench-")
    failed = False
    try:
        sensor_dir = os.path.join(work, "sensor")
        os.mkdir(sensor_dir)
        config_path = os.path.join(work, "plant1-sim.cfg")
        write(config_path, read(os.path.join(EXAMPLES, "plant1-sim.cfg")))
        children.stage(grace=10)
        addresses = start_simulators(children, builds[-1].s7sim, config_path,
                                     options.controllers, options.port)
        profiles = write_sensor_dir(sensor_dir, addresses)
        # The exporters drain their probes on SIGTERM; none takes longer than 48.5 s.
        children.stage(grace=60)
        exporters = [Exporter(children, build, sensor_dir,
                              os.path.join(work, "exporter%s.log" % build.tag))
                     for build in builds]

        print("plant: %d controllers (s7sim on 127.0.0.%d to %s), a profile of 10 entries each; "
              "%d cores" % (len(addresses), FIRST_HOST, addresses[-1], os.cpu_count()))
        for line in build_pair.describe(builds):
            print(line)
        print()
        print("phase 1: a probe against a direct scan of the same profile, one at a time, "
              "spread over the controllers")
        overhead_results = overhead_phase(exporters, sensor_dir, profiles, options.probes)
        overhead = report_overhead(overhead_results, builds)
        print()
        print("phase 2: Prometheus scrapes %d targets%s every %d s (timeout %d s) for %g minutes,"
              " about %d scrapes a target"
              % (len(profiles), " per exporter" if len(builds) > 1 else "", SCRAPE_INTERVAL_S,
                 SCRAPE_TIMEOUT_S, options.minutes, options.minutes * 60 / SCRAPE_INTERVAL_S),
              flush=True)
        children.stage(grace=30)
        scrape_results, prometheus = scrape_phase(children, work, exporters, profiles,
                                                  options.minutes)
        report_scrapes(scrape_results, builds)

        print()
        for build, extra, first, second in zip(builds, overhead, overhead_results,
                                               scrape_results):
            misses = []
            if extra > OVERHEAD_GOAL_MS:
                misses.append("probe overhead %.2f ms above %.0f ms" % (extra, OVERHEAD_GOAL_MS))
            if not second["scrapes"]:
                misses.append("Prometheus stored no scrape")
            elif second["up_0"] or second["kelvarn_up_0"]:
                misses.append("%d failed scrapes of %d" % (
                    second["up_0"] + second["kelvarn_up_0"], second["scrapes"]))
            if first["wrong"]:
                misses.append("%d wrong answers" % len(first["wrong"]))
            failed = failed or bool(misses)
            print("goals%s: %s" % (" " + build.tag if build.tag else "",
                                   "; ".join(misses) if misses else
                                   "met (no failed scrape, overhead within %.0f ms)"
                                   % OVERHEAD_GOAL_MS))
        if failed:
            for exporter in exporters:
                print("--- %s, last lines:\n%s" % (exporter.log_path, log_tail(exporter.log_path)))
            print("--- %s, last lines:\n%s" % (prometheus.log_path, log_tail(prometheus.log_path)))
    except SetupError as error:
        print("setup failed: %s" % error, file=sys.stderr)
        sys.exit(2)
    except KeyboardInterrupt:
        print("interrupted; stopping what was started", file=sys.stderr)
        sys.exit(130)
    finally:
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(number, signal.SIG_IGN)
        children.stop_all()
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
