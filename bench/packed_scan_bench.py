#!/usr/bin/env python3
"""The packed scan against one read per entry: request frames and wall time of traced scans.

Plants of 1, 10, 100 and 1025 entries cycle through inputs, outputs, flags and DB1 to DB10 with
byte, word and double-word entries and gaps of 0 to 10 bytes between them. For each plant and
mode (packed, and KELVARN_SINGLE_READS=1) it counts the request frames the sensor sends in one
scan (connection request, setup and clock included), through a counting relay between sensor and
simulator, and times traced scans (process start to exit) against the simulator with reply delays
of 0, 1 and 5 ms. Prints medians and the ratio of the two modes.

Then the 1025-entry plant against a controller that misanswers every read of several items
(multi_item_reply count_plus and close, 5 ms per reply): the packed scan's first request fails,
it connects again and reads one entry per request, so its wall time should stay within 1.2 times
that of one read per entry (one reconnection, not a timeout per request). Both modes must write
the same document.

Two builds side by side (before and after a change): with --baseline OTHER_BUILD the two
builds' scans alternate run by run (A B A B ...) against the same simulator, A being
OTHER_BUILD and B being BUILD_DIR (whose s7sim serves both); the frame counts show both builds,
and each timed row shows both medians and B/A per mode (single/packed is BUILD_DIR's). The
documents of both builds must agree.

Usage: bench/packed_scan_bench.py [BUILD_DIR] [RUNS] [PDU] [--baseline OTHER_BUILD]
       (default: build, 5 runs, PDU 240)
"""
import argparse
import os
import random
import socket
import subprocess
import sys
import tempfile
import threading
import time

import build_pair  # bench/build_pair.py
from sim import Simulator, profile  # bench/sim.py

AREAS = ["E", "A", "M"] + ["DB%d" % n for n in range(1, 11)]
WIDTHS = [("B", 1, "Int"), ("W", 2, "Int"), ("D", 4, "DInt")]


def plant_entries(count, seed=1025):
    """Entry lines of a plant: areas in turn, each with its own next free address."""
    rng = random.Random(seed)
    next_free = {area: 0 for area in AREAS}
    lines = []
    for i in range(count):
        area = AREAS[i % len(AREAS)]
        letter, size, kind = WIDTHS[rng.randrange(3)]
        start = next_free[area] + rng.randrange(11)
        next_free[area] = start + size
        if area.startswith("DB"):
            address = "%s.DB%s%d" % (area, letter, start)
        else:
            address = "%s%s%d" % (area, letter, start)
        lines.append("* %s: Value %d;u;%s" % (address, i, kind))
    return lines


class CountingRelay:
    """Relays one TCP connection at a time to the simulator and counts the client's TPKT frames."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.frames = 0
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target_port))
            threading.Thread(target=self._pump, args=(client, server, True), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, False), daemon=True).start()

    def _pump(self, source, sink, count):
        pending = b""
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            if not data:
                for s in (source, sink):
                    try:
                        s.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                return
            if count:
                pending += data
                while len(pending) >= 4 and len(pending) >= int.from_bytes(pending[2:4], "big"):
                    length = int.from_bytes(pending[2:4], "big")
                    pending = pending[length:]
                    self.frames += 1
            sink.sendall(data)

    def close(self):
        self.listener.close()


def run_scan(sensor, work, single):
    env = dict(os.environ)
    env.pop("KELVARN_SINGLE_READS", None)
    if single:
        env["KELVARN_SINGLE_READS"] = "1"
    start = time.perf_counter()
    out = subprocess.run([sensor, "Bench.Prf", "Profiler.Prf", "Scan=All"], cwd=work, env=env,
                         stdout=subprocess.PIPE, check=True).stdout
    return (time.perf_counter() - start) * 1000, out


def side_by_side(medians):
    """Columns of one mode: the median, or with two builds both medians and B/A."""
    if len(medians) == 1:
        return "%9.1f" % medians[0]
    return "%9.1f  %9.1f  %5.2f" % (medians[0], medians[1], medians[1] / medians[0])


def mode_heading(mode, builds):
    if len(builds) == 1:
        return "%9s" % (mode + "_ms")
    return "%9s  %9s  %5s" % (mode + "_A_ms", mode + "_B_ms", "B/A")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    build_pair.add_arguments(parser)
    parser.add_argument("runs", nargs="?", type=int, default=5, help="runs per median (5)")
    parser.add_argument("pdu", nargs="?", type=int, default=240, help="PDU granted (240)")
    return parser.parse_args()


def main():
    options = parse_arguments()
    builds = build_pair.builds_of(options)
    runs, pdu = options.runs, options.pdu
    s7sim = builds[-1].s7sim
    sizes = (1, 10, 100, 1025)
    modes = (("packed", False), ("single", True))
    for line in build_pair.describe(builds):
        print(line)
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as work:
        with open(os.path.join(work, "Kelvarn.Dialect"), "w") as f:
            f.write("ConText\n")

        def write_profile(address, count):
            with open(os.path.join(work, "Bench.Prf"), "w", newline="") as f:
                f.write(profile(address, plant_entries(count)))

        def medians_of(single):
            return build_pair.alternating_medians(
                builds, runs, lambda build: run_scan(build.sensor, work, single)[0])

        print("PDU %d; request frames per scan (connection, setup and clock included)" % pdu)
        width = 6 if len(builds) == 1 else 8
        print("entries" + "".join("  %*s" % (width, mode + "_" * bool(build.tag) + build.tag)
                                  for mode, _ in modes for build in builds))
        with Simulator(s7sim, "pdu %d\n" % pdu) as sim:
            port = int(sim.address.rsplit(":", 1)[1])
            for count in sizes:
                frames = []
                documents = []
                for _, single in modes:
                    for build in builds:
                        relay = CountingRelay(port)
                        write_profile("127.0.0.1:%d" % relay.port, count)
                        _, out = run_scan(build.sensor, work, single)
                        frames.append(relay.frames)
                        documents.append(out)
                        relay.close()
                if len(set(documents)) != 1:
                    sys.exit("the modes or builds wrote different documents for %d entries" % count)
                print("%7d" % count + "".join("  %*d" % (width, n) for n in frames))

        print()
        print("wall time of a traced scan, median of %d runs (ms)" % runs)
        print("delay_ms  entries  %s  %s  single/packed"
              % (mode_heading("packed", builds), mode_heading("single", builds)))
        for delay in (0, 1, 5):
            with Simulator(s7sim, "pdu %d\ndelay_ms %d\n" % (pdu, delay)) as sim:
                for count in sizes:
                    write_profile(sim.address, count)
                    medians = [medians_of(single) for _, single in modes]
                    print("%8d  %7d  %s  %s  %13.1f" % (delay, count, side_by_side(medians[0]),
                                                        side_by_side(medians[1]),
                                                        medians[1][-1] / medians[0][-1]))

        print()
        print("1025 entries, a controller that misanswers every read of several items, 5 ms per "
              "reply; median of %d runs (ms)" % runs)
        print("fault                          %s  %s  packed/single"
              % (mode_heading("packed", builds), mode_heading("single", builds)))
        for kind in ("count_plus", "close"):
            config = "pdu %d\ndelay_ms 5\nmulti_item_reply %s\n" % (pdu, kind)
            with Simulator(s7sim, config) as sim:
                write_profile(sim.address, 1025)
                documents = {run_scan(build.sensor, work, single)[1] for build in builds
                             for _, single in modes}
                if len(documents) != 1:
                    sys.exit("the modes or builds wrote different documents against %s" % kind)
                medians = [medians_of(single) for _, single in modes]
                print("multi_item_reply %-12s  %s  %s  %13.2f" % (kind, side_by_side(medians[0]),
                                                                side_by_side(medians[1]),
                                                                medians[0][-1] / medians[1][-1]))


if __name__ == "__main__":
    main()
