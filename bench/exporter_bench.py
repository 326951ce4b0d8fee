#!/usr/bin/env python3
"""The exporter under load, on loopback against simulated controllers, in one run:

- probes per second and latency (median, 95th percentile, worst) of /probe with 1, 10 and 100
  concurrent scrapers (each a thread with a kept-alive connection), their probes spread over 1
  and over 4 controllers (one profile each, the 10 entries of examples/Plant1.Prf, Scan=All);
- the exporter's resident memory and open files after 1,000, 5,000 and 10,000 probes (10
  scrapers, 4 controllers): they must not grow;
- its peak memory while 4 probes at once name a profile of 300 MiB (a sparse file): the profile
  is refused unread, so the peak must not grow by more than a few MiB.

Every answer must be 200 and the scan's own document (no kelvarn_error_info of the exporter's).
Scans of one controller run one at a time, so with 1 controller the rate is that of one scan
after another and the latency grows with the scrapers waiting; with 4 they run side by side.

Usage: bench/exporter_bench.py [BUILD_DIR] [SECONDS_PER_CASE]   (default: build, 5)
Exits non-zero when an answer is wrong or memory or open files grow.
"""
import http.client
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from sim import Simulator
from soak import open_files, resident_kib

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
KELVARN = os.path.join(BUILD, "bin", "kelvarn")
S7SIM = os.path.join(BUILD, "bin", "s7sim")
CONTROLLERS = 4
MEMORY_PROBES = (1000, 5000, 10000)


def read(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


class Scrapers:
    """`count` threads, each probing over its own kept-alive connection, profiles taken in turn,
    until `stop` says so; latencies and wrong answers are gathered."""

    def __init__(self, address, profiles, count):
        self.address, self.profiles, self.count = address, profiles, count
        self.latencies, self.ends, self.wrong = [], [], []
        self.lock = threading.Lock()
        self.done = 0

    def run(self, stop):
        threads = [threading.Thread(target=self._scrape, args=(i, stop)) for i in range(self.count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    def _scrape(self, index, stop):
        host, port = self.address.split(":")
        connection = http.client.HTTPConnection(host, int(port), timeout=120)
        turn = index
        while not stop(self):
            profile = self.profiles[turn % len(self.profiles)]
            turn += 1
            start = time.monotonic()
            try:
                connection.request("GET", "/probe?profile=%s&keywords=Scan%%3DAll" % profile)
                answer = connection.getresponse()
                body = answer.read().decode("utf-8", "replace")
                status = answer.status
            except (OSError, http.client.HTTPException) as error:
                connection.close()
                connection = http.client.HTTPConnection(host, int(port), timeout=120)
                status, body = 0, str(error)
            end = time.monotonic()
            with self.lock:
                self.done += 1
                self.latencies.append(end - start)
                self.ends.append(end)
                if status != 200 or not body or "kelvarn_error_info" in body:
                    self.wrong.append((status, body[:200]))
        connection.close()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def load_case(address, profiles, scrapers):
    crowd = Scrapers(address, profiles, scrapers)
    deadline = time.monotonic() + SECONDS
    crowd.run(lambda c: time.monotonic() >= deadline)
    ms = [1000 * x for x in crowd.latencies]
    # The rate counts the probes answered within the case's time; the latencies are those of all
    # probes, the ones still waiting at its end included.
    answered = sum(1 for end in crowd.ends if end <= deadline)
    return {
        "controllers": len(profiles), "scrapers": scrapers, "probes": len(ms),
        "rate": answered / SECONDS, "p50": statistics.median(ms), "p95": percentile(ms, 0.95),
        "max": max(ms), "wrong": crowd.wrong,
    }


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def huge_profile_case(work, address, pid):
    """4 probes at once of a 300 MiB profile: answered kelvarn_up 0 with the reason, and the
    exporter's peak memory stays where it was. Returns True when it failed."""
    name = "Huge.Prf"
    with open(os.path.join(work, name), "w") as f:
        f.truncate(300 << 20)
    before = peak_kib(pid)
    answers = []

    def probe():
        connection = http.client.HTTPConnection(*address.split(":"), timeout=120)
        connection.request("GET", "/probe?profile=%s&keywords=Scan%%3DAll" % name)
        answers.append(connection.getresponse().read().decode("utf-8", "replace"))
        connection.close()

    threads = [threading.Thread(target=probe) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    after = peak_kib(pid)
    print("4 probes at once of a 300 MiB profile: peak memory %d KiB before, %d KiB after"
          % (before, after))
    refused = [a for a in answers if "more than the 1048576 a profile may have" in a]
    if len(refused) != 4 or after - before > 8 * 1024:
        print("  FAILED: %d of 4 refused; the peak grew by %d KiB" % (len(refused), after - before))
        return True
    return False


def main():
    work = tempfile.mkdtemp(prefix="kelvarn-exporter-bench-")
    sims = [Simulator(S7SIM, read(os.path.join(ROOT, "examples", "plant1-sim.cfg")))
            for _ in range(CONTROLLERS)]
    for sim in sims:
        sim.__enter__()
    # The dialect record only decides until the scan takes the exporter's dialect; Nagios ends
    # without the pause of the EXE/XML dialect either way.
    with open(os.path.join(work, "Kelvarn.Dialect"), "w") as f:
        f.write("Nagios\n")
    profiles = []
    for number, sim in enumerate(sims, 1):
        name = "Plant%d.Prf" % number
        text = re.sub(r"^IP-Addr\.\.\.\.: .*$", "IP-Addr....: " + sim.address,
                      read(os.path.join(ROOT, "examples", "Plant1.Prf")), flags=re.M)
        with open(os.path.join(work, name), "w", encoding="latin-1") as f:
            f.write(text)
        profiles.append(name)
    env = {k: v for k, v in os.environ.items() if not k.startswith("KELVARN_")}
    env["KELVARN_SENSOR_DIR"] = work
    exporter = subprocess.Popen([KELVARN, "--serve", "127.0.0.1:0"], env=env,
                                stdout=subprocess.PIPE, text=True)
    address = re.search(r"http://([0-9.]+:\d+)/", exporter.stdout.readline()).group(1)
    failed = False
    try:
        print("exporter at %s, %s s per case, %d cores" % (address, SECONDS, os.cpu_count()))
        print("%-11s %-9s %7s %9s %9s %9s %9s" % ("controllers", "scrapers", "probes", "probes/s",
                                                   "p50 ms", "p95 ms", "max ms"))
        for controllers in (1, CONTROLLERS):
            for scrapers in (1, 10, 100):
                case = load_case(address, profiles[:controllers], scrapers)
                print("%-11d %-9d %7d %9.1f %9.1f %9.1f %9.1f" % (
                    controllers, scrapers, case["probes"], case["rate"], case["p50"], case["p95"],
                    case["max"]))
                if case["wrong"]:
                    failed = True
                    print("  wrong answers: %d, e.g. %r" % (len(case["wrong"]), case["wrong"][0]))

        print("memory after N probes (10 scrapers, %d controllers):" % CONTROLLERS)
        readings = []
        crowd = Scrapers(address, profiles, 10)
        for target in MEMORY_PROBES:
            crowd.run(lambda c, target=target: c.done >= target)
            time.sleep(1)  # the server closes the scrapers' connections on its side
            readings.append((crowd.done, resident_kib(exporter.pid), open_files(exporter.pid)))
            print("  %6d probes: resident %6d KiB, open files %d" % readings[-1])
        if crowd.wrong:
            failed = True
            print("  wrong answers: %d, e.g. %r" % (len(crowd.wrong), crowd.wrong[0]))
        first, last = readings[0], readings[-1]
        # Allocator noise is a few hundred KiB; a leak of one allocation per probe over 9,000
        # probes is more.
        if last[1] - first[1] > 1024 or last[2] > first[2]:
            failed = True
            print("  GROWTH: %d KiB and %d files more after %d probes" % (
                last[1] - first[1], last[2] - first[2], last[0] - first[0]))
        else:
            print("  no growth: %+d KiB, %+d open files from %d to %d probes" % (
                last[1] - first[1], last[2] - first[2], first[0], last[0]))
        failed = huge_profile_case(work, address, exporter.pid) or failed
    finally:
        exporter.terminate()
        exporter.wait(timeout=60)
        for sim in sims:
            sim.__exit__(None, None, None)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
