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

Usage: bench/packed_scan_bench.py [BUILD_DIR] [RUNS] [PDU]   (default: build, 5 runs, PDU 240)
"""
import os
import random
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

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


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    pdu = int(sys.argv[3]) if len(sys.argv) > 3 else 240
    sensor = os.path.join(build, "bin", "kelvarn")
    s7sim = os.path.join(build, "bin", "s7sim")
    sizes = (1, 10, 100, 1025)
    modes = (("packed", False), ("single", True))
    with tempfile.TemporaryDirectory(prefix="kelvarn-bench-") as work:
        with open(os.path.join(work, "Kelvarn.Dialect"), "w") as f:
            f.write("ConText\n")

        def write_profile(address, count):
            with open(os.path.join(work, "Bench.Prf"), "w", newline="") as f:
                f.write(profile(address, plant_entries(count)))

        print("PDU %d; request frames per scan (connection, setup and clock included)" % pdu)
        print("entries  packed  single")
        with Simulator(s7sim, "pdu %d\n" % pdu) as sim:
            port = int(sim.address.rsplit(":", 1)[1])
            for count in sizes:
                frames = []
                documents = []
                for _, single in modes:
                    relay = CountingRelay(port)
                    write_profile("127.0.0.1:%d" % relay.port, count)
                    _, out = run_scan(sensor, work, single)
                    frames.append(relay.frames)
                    documents.append(out)
                    relay.close()
                if documents[0] != documents[1]:
                    sys.exit("the two modes wrote different documents for %d entries" % count)
                print("%7d  %6d  %6d" % (count, frames[0], frames[1]))

        print()
        print("wall time of a traced scan, median of %d runs (ms)" % runs)
        print("delay_ms  entries  packed_ms  single_ms  single/packed")
        for delay in (0, 1, 5):
            with Simulator(s7sim, "pdu %d\ndelay_ms %d\n" % (pdu, delay)) as sim:
                for count in sizes:
                    write_profile(sim.address, count)
                    medians = []
                    for _, single in modes:
                        times = [run_scan(sensor, work, single)[0] for _ in range(runs)]
                        medians.append(statistics.median(times))
                    print("%8d  %7d  %9.1f  %9.1f  %13.1f" % (delay, count, medians[0],
                                                              medians[1],
                                                              medians[1] / medians[0]))

        print()
        print("1025 entries, a controller that misanswers every read of several items, 5 ms per "
              "reply; median of %d runs (ms)" % runs)
        print("fault                          packed_ms  single_ms  packed/single")
        for kind in ("count_plus", "close"):
            config = "pdu %d\ndelay_ms 5\nmulti_item_reply %s\n" % (pdu, kind)
            with Simulator(s7sim, config) as sim:
                write_profile(sim.address, 1025)
                medians = []
                documents = []
                for _, single in modes:
                    scans = [run_scan(sensor, work, single) for _ in range(runs)]
                    medians.append(statistics.median(t for t, _ in scans))
                    documents.append(scans[0][1])
                if documents[0] != documents[1]:
                    sys.exit("the two modes wrote different documents against %s" % kind)
                print("multi_item_reply %-12s  %9.1f  %9.1f  %13.2f" % (kind, medians[0],
                                                                      medians[1],
                                                                      medians[0] / medians[1]))


if __name__ == "__main__":
    main()
