#!/usr/bin/env python3
"""Wall time of whole traced scans, process start to exit, against the simulated controller.

Runs the built sensor with profiles of 1, 100 and 1025 entries (flag bytes, ConText dialect,
traced so that the run ends without its closing pause) and prints the median, the fastest and the
slowest of several runs for each size.

Usage: bench/scan_bench.py [BUILD_DIR] [RUNS]   (default: build, 15 runs)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from sim import Simulator, profile  # bench/sim.py


def entries(count):
    return ["* MB%d: Byte %d;;Int" % (i, i) for i in range(count)]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    sensor = os.path.join(build, "bin", "kelvarn")
    with Simulator(os.path.join(build, "bin", "s7sim"), "M 2048\n") as sim, \
            tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as work:
        with open(os.path.join(work, "Kelvarn.Dialect"), "w") as f:
            f.write("ConText\n")
        print("entries  median_ms  min_ms  max_ms  (runs=%d)" % runs)
        for count in (1, 100, 1025):
            with open(os.path.join(work, "Bench.Prf"), "w", newline="") as f:
                f.write(profile(sim.address, entries(count)))
            times = []
            for _ in range(runs):
                start = time.perf_counter()
                out = subprocess.run([sensor, "Bench.Prf", "Profiler.Prf", "Scan=All"],
                                     cwd=work, stdout=subprocess.PIPE, check=True).stdout
                times.append((time.perf_counter() - start) * 1000)
                if out.count(b"ConText.") != count:
                    sys.exit("scan of %d entries returned a wrong document" % count)
            print("%7d  %9.1f  %6.1f  %6.1f" % (count, statistics.median(times), min(times),
                                                max(times)))


if __name__ == "__main__":
    main()
