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

Two builds side by side (before and after a change): with --baseline OTHER_BUILD the two
builds' scans alternate run by run (A B A B ...) through the same proxy to the same simulator,
A being OTHER_BUILD and B being BUILD_DIR (whose s7sim serves both); each row shows both builds'
read requests, both medians, B/A, and B against the two limits.

Usage: bench/parallel_jobs_bench.py [BUILD_DIR] [RUNS] [--baseline OTHER_BUILD]
       (default: build, 3 runs)
"""
import argparse
import math
import os
import tempfile

import build_pair  # bench/build_pair.py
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


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    build_pair.add_arguments(parser)
    parser.add_argument("runs", nargs="?", type=int, default=3, help="runs per median (3)")
    return parser.parse_args()


def main():
    options = parse_arguments()
    builds = build_pair.builds_of(options)
    runs = options.runs
    rows = []
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as work:
        with open(os.path.join(work, "Kelvarn.Dialect"), "w") as f:
            f.write("ConText\n")

        def write_profile(port):
            with open(os.path.join(work, "Bench.Prf"), "w", newline="") as f:
                f.write(profile("127.0.0.1:%d" % port, plant_entries(ENTRIES)))

        for grant in GRANTS:
            with Simulator(builds[-1].s7sim, "parallel_jobs %d\n" % grant) as sim:
                sim_port = int(sim.address.rsplit(":", 1)[1])
                reads = []
                for build in builds:
                    relay = CountingRelay(sim_port)
                    write_profile(relay.port)
                    run_scan(build.sensor, work, False)
                    reads.append(relay.frames - FRAMES_BESIDES_READS)
                    relay.close()
                for rtt in ROUND_TRIPS_MS:
                    with LatencyProxy(sim_port, rtt) as proxy:
                        write_profile(proxy.port)
                        walls = build_pair.alternating_medians(
                            builds, runs, lambda build: run_scan(build.sensor, work, False)[0])
                    rows.append((rtt, grant, reads, walls))

    for line in build_pair.describe(builds):
        print(line)
    print("%d entries, traced scan through a latency link; wall time median of %d runs (ms)"
          % (ENTRIES, runs))
    if len(builds) == 2:
        print_side_by_side(rows)
        return
    print("rtt_ms  granted  reads  wall_ms  one_job_ms  3_jobs_ms  wall/one_job  wall/3_jobs")
    for rtt, grant, (reads,), (wall,) in sorted(rows):
        one, three = one_job_limit(reads, rtt), three_jobs_limit(reads, rtt)
        print("%6d  %7d  %5d  %7.0f  %10d  %9d  %12.2f  %11.2f"
              % (rtt, grant, reads, wall, one, three, wall / one, wall / three))
    print()
    for rtt, grant, (reads,), (wall,) in sorted(rows):
        if rtt == 100 and grant == 3:
            bound = TARGET_RATIO * three_jobs_limit(reads, rtt)
            print("target, 100 ms with 3 granted: wall %.0f ms <= %.1f x 3-jobs limit = %.0f ms: %s"
                  % (wall, TARGET_RATIO, bound, "met" if wall <= bound else "missed"))
    for rtt, grant, (reads,), (wall,) in sorted(rows):
        if grant == 1:
            print("target, %d ms with 1 granted: no slower than one job at a time: "
                  "wall / one-job limit %.2f" % (rtt, wall / one_job_limit(reads, rtt)))


def print_side_by_side(rows):
    """Both builds' read requests and medians per row, their ratio, and B against the limits."""
    print("rtt_ms  granted  reads_A  reads_B  wall_A_ms  wall_B_ms   B/A  B/one_job  B/3_jobs")
    for rtt, grant, (reads_a, reads_b), (wall_a, wall_b) in sorted(rows):
        print("%6d  %7d  %7d  %7d  %9.0f  %9.0f  %4.2f  %9.2f  %8.2f"
              % (rtt, grant, reads_a, reads_b, wall_a, wall_b, wall_b / wall_a,
                 wall_b / one_job_limit(reads_b, rtt), wall_b / three_jobs_limit(reads_b, rtt)))


if __name__ == "__main__":
    main()
