#!/usr/bin/env python3
"""Soak: many consecutive scans of a 100-entry profile against one simulated controller.

Every document must equal the first one; the trace file must be complete each time. Reports
whether anything grows over the run: the sensor's peak memory per run, and the controller's open
files and resident memory (a scan that leaves a socket or memory behind shows there). Not part of
the default test run: it takes a few minutes.

Usage: bench/soak.py [BUILD_DIR] [SCANS]   (default: build, 1000 scans)
Exits non-zero when a document differs or something grows.
"""
import os
import statistics
import subprocess
import sys
import tempfile

from scan_bench import entries
from sim import Simulator, profile


def open_files(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def scan(sensor, work):
    """One traced scan; returns its document and the sensor's peak memory in KiB."""
    with open(os.path.join(work, "out"), "w+b") as out:
        child = subprocess.Popen([sensor, "Soak.Prf", "Profiler.Prf", "Scan=All"], cwd=work,
                                 stdout=out)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        document = out.read()
    if child.returncode != 0:
        sys.exit("the sensor exited with %d" % child.returncode)
    return document, usage.ru_maxrss


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    scans = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    sensor = os.path.join(build, "bin", "kelvarn")
    failures = 0
    with Simulator(os.path.join(build, "bin", "s7sim"), "M 2048\n") as sim, \
            tempfile.TemporaryDirectory(prefix="kelvarn-soak-") as work:
        with open(os.path.join(work, "Kelvarn.Dialect"), "w") as f:
            f.write("Statistic\n")
        with open(os.path.join(work, "Soak.Prf"), "w", newline="") as f:
            f.write(profile(sim.address, entries(100)))
        first, _ = scan(sensor, work)
        if not first.endswith(b"# (SPS) Benchmark: Values of Profiler.Prf\r\n\r\n"):
            sys.exit("the first document has no summary:\n" + first.decode(errors="replace"))
        sim_files = [open_files(sim.process.pid)]
        sim_memory = [resident_kib(sim.process.pid)]
        peaks = []
        for i in range(scans):
            document, peak = scan(sensor, work)
            peaks.append(peak)
            if document != first:
                failures += 1
            with open(os.path.join(work, "Profiler.Trc"), "rb") as f:
                if not f.read().endswith(b" SPS Ending Connection...\r\n"):
                    failures += 1
            if (i + 1) % 100 == 0:
                sim_files.append(open_files(sim.process.pid))
                sim_memory.append(resident_kib(sim.process.pid))
        tenth = max(1, scans // 10)
        early, late = statistics.median(peaks[:tenth]), statistics.median(peaks[-tenth:])
        print("scans: %d, documents or traces differing: %d" % (scans, failures))
        print("sensor peak memory, median of first and last tenth: %d KiB, %d KiB" % (early, late))
        print("controller open files every 100 scans: %s" % sim_files)
        print("controller resident memory every 100 scans (KiB): %s" % sim_memory)
        grew = late > early * 1.1 or sim_files[-1] > sim_files[0] or \
            sim_memory[-1] > sim_memory[1] * 1.1 + 1024
        if failures or grew:
            sys.exit("soak failed")


if __name__ == "__main__":
    main()
