#!/usr/bin/env python3
"""Traced scans over a slow link: wall time against the limits of one and of three jobs in flight.

The 1025-entry plant of packed_scan_bench.py is scanned through a latency proxy
(latency_proxy.py) at round trips of 20 and 100 ms, against a simulated controller that grants
1 and 3 parallel jobs. For each setting it prints the median wall time of the traced scan
(process start to exit), the number R of read requests of the scan (request frames counted by a
relay, less the connection request, the setup and the clock read) and the two link limits:

    one job at a time:    (R + 4) round trips   (connection, setup, clock and the reads)
    3 jobs in flight:     (ceil(R / 3) + 4) round trips

Targets: at 100 ms with 3 jobs granted, the wall time at most 1.3 times the 3-jobs limit; with
1 job granted, no slower than one job at a time (wall / one-job limit about 1, as before the
sensor kept several jobs in flight).

Usage: bench/parallel_jobs_bench.py [BUILD_DIR] [RUNS]   (default: build, 3 runs)
"""
import math
import os
import statistics
import sys
import tempfile

from latency_proxy import LatencyProxy  # bench/latency_proxy.py
from packed_scan_bench import CountingRelay, plant_entries, run_scan  # bench/packed_scan_bench.py
from sim import Simulator, profile  # bench/sim.py

ENTRIES = 1025
ROUND_TRIPS_MS = (20, 100)
GRANTS = (1, 3)
# Connection request, setup and clock read: the request frames of a scan that are no reads.
FRAMES_BESIDES_READS = 3
# Round trips of a scan besides its reads: TCP connection, connection request, setup, clock.
ROUND_TRIPS_BESIDES_READS = 4
TARGET_RATIO = 1.3


def one_job_limit(reads, rtt_ms):
    return (reads + ROUND_TRIPS_BESIDES_READS) * rtt_ms


def three_jobs_limit(reads, rtt_ms):
    return (math.ceil(reads / 3) + ROUND_TRIPS_BESIDES_READS) * rtt_ms


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    sensor = os.path.join(build, "bin", "kelvarn")
    s7sim = os.path.join(build, "bin", "s7sim")
    rows = []
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as work:
        with open(os.path.join(work, "Kelvarn.Dialect"), "w") as f:
            f.write("ConText\n")

        def write_profile(port):
            with open(os.path.join(work, "Bench.Prf"), "w", newline="") as f:
                f.write(profile("127.0.0.1:%d" % port, plant_entries(ENTRIES)))

        for grant in GRANTS:
            with Simulator(s7sim, "parallel_jobs %d\n" % grant) as sim:
                sim_port = int(sim.address.rsplit(":", 1)[1])
                relay = CountingRelay(sim_port)
                write_profile(relay.port)
                run_scan(sensor, work, False)
                reads = relay.frames - FRAMES_BESIDES_READS
                relay.close()
                for rtt in ROUND_TRIPS_MS:
                    with LatencyProxy(sim_port, rtt) as proxy:
                        write_profile(proxy.port)
                        wall = statistics.median(run_scan(sensor, work, False)[0]
                                                 for _ in range(runs))
                    rows.append((rtt, grant, reads, wall))

    print("%d entries, traced scan through a latency link; wall time median of %d runs (ms)"
          % (ENTRIES, runs))
    print("rtt_ms  granted  reads  wall_ms  one_job_ms  3_jobs_ms  wall/one_job  wall/3_jobs")
    for rtt, grant, reads, wall in sorted(rows):
        one, three = one_job_limit(reads, rtt), three_jobs_limit(reads, rtt)
        print("%6d  %7d  %5d  %7.0f  %10d  %9d  %12.2f  %11.2f"
              % (rtt, grant, reads, wall, one, three, wall / one, wall / three))
    print()
    for rtt, grant, reads, wall in sorted(rows):
        if rtt == 100 and grant == 3:
            bound = TARGET_RATIO * three_jobs_limit(reads, rtt)
            print("target, 100 ms with 3 granted: wall %.0f ms <= %.1f x 3-jobs limit = %.0f ms: %s"
                  % (wall, TARGET_RATIO, bound, "met" if wall <= bound else "missed"))
    for rtt, grant, reads, wall in sorted(rows):
        if grant == 1:
            print("target, %d ms with 1 granted: no slower than one job at a time: "
                  "wall / one-job limit %.2f" % (rtt, wall / one_job_limit(reads, rtt)))


if __name__ == "__main__":
    main()
