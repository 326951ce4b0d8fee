#!/usr/bin/env python3
"""The differential run: two builds of the sensor on the same generated cases, compared byte for
byte.

    differential.py OLD_BUILD NEW_BUILD [--count N] [--seed S] [--jobs J] [--sim PATH]
                    [--keep DIR] [--case CASE_SEED]

Each case (case_generator.py) is a sensor directory (dialect record, profile, path file), a
simulated controller's config and command lines. For each case one s7sim is started (from --sim,
default NEW_BUILD/bin/s7sim; started again on the same port before every run when the case's
controller counts connections across runs), and in the case's directory, so that the paths in
messages are the same, it runs:

  - bin/kelvarn of OLD and then of NEW, with KELVARN_SINGLE_READS=1 and then without it;
  - for a share of the cases bin/prfcheck with the profile and the keywords (some with
    --connect), and bin/s7read on the entries' addresses, of OLD and then of NEW.

Each pair of runs must agree in standard output, standard error, exit code and, for the sensor,
the trace file Profiler.Trc (removed before every run; its hh:mm:ss time stamps masked). The
summary gives the cases, the runs compared, how many were equal and how many different, and for
each difference the case's seed, the command that runs that case alone, and the first lines
that differ. Exit code 0 when all agree, 1 when anything differs (or a case could not be run),
2 on bad usage.

Cases run in parallel (--jobs, default 2), each against its own simulator. The case seeds follow
from --seed (default 1), so a run is reproducible; --case runs one case by its own seed.
--keep DIR keeps every case's directory below DIR (with case.txt: the simulator's config and the
command lines); without it the directories are removed.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_generator  # noqa: E402  (tests/differential/case_generator.py)

RUN_TIMEOUT_S = 60  # the monitor's timeout; a run that outlasts it is killed
STAMP = re.compile(rb"(^|\r\n)[0-2][0-9]:[0-5][0-9]:[0-5][0-9] ")
TRACE = "Profiler.Trc"


class Result:
    """What one program run left: its output streams, exit code and trace file."""

    def __init__(self, stdout, stderr, exit_code, trace, seconds):
        self.stdout = stdout
        self.stderr = stderr
        self.exit_code = exit_code
        self.trace = trace
        self.seconds = seconds

    def parts(self):
        return [("stdout", self.stdout), ("stderr", self.stderr),
                ("exit code", b"%d" % self.exit_code), ("trace", self.trace)]


def masked_trace(data):
    """The trace file's bytes with every line's time stamp replaced by hh:mm:ss; None stays."""
    if data is None:
        return None
    return STAMP.sub(rb"\1hh:mm:ss ", data)


class Simulator:
    """The case's s7sim; restart() starts it again on the same port."""

    def __init__(self, binary, config_path):
        self.binary = binary
        self.config_path = config_path
        self.port = 0
        self.process = None

    def start(self):
        error_path = self.config_path + ".err"
        for _ in range(50):
            with open(error_path, "wb") as errors:
                self.process = subprocess.Popen(
                    [self.binary, "--port", str(self.port), "--config", self.config_path],
                    stdout=subprocess.PIPE, stderr=errors, stdin=subprocess.DEVNULL)
            line = self.process.stdout.readline()
            if line.strip().isdigit():
                self.port = int(line)
                return
            self.process.wait()
            self.process.stdout.close()
            self.process = None
            with open(error_path, "rb") as errors:
                error = errors.read().decode(errors="replace").strip()
            if self.port == 0:
                raise RuntimeError("s7sim did not start: " + error)
            # Started again on its port, which the process before may not have freed yet.
            time.sleep(0.1)
        raise RuntimeError("s7sim could not have port %d again" % self.port)

    def stop(self):
        if self.process is not None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
            self.process = None

    def restart(self):
        self.stop()
        self.start()


class CaseDir:
    """The case's files written into a directory of its own."""

    def __init__(self, case, path, port):
        self.case = case
        self.path = path
        os.makedirs(path, exist_ok=True)

        def fill(data):
            return data.replace(case_generator.PORT_MARK, b"%d" % port).replace(
                b"{case_dir}", path.encode())

        self.fill = fill
        if case.dialect_record is not None:
            self.write("Kelvarn.Dialect", case.dialect_record)
        if case.profile is not None:
            self.write(case.profile_name, fill(case.profile))
        if case.path_file is not None:
            self.write("Prtg_Path.Txt", fill(case.path_file))
        for relative, record in case.install_dirs:
            self.write(os.path.join(relative, "Kelvarn.Dialect"), record)
            if case.profile is not None:
                self.write(os.path.join(relative, case.profile_name), fill(case.profile))

    def write(self, relative, data):
        full = os.path.join(self.path, relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def trace_paths(self):
        """Where a run can leave its trace: the sensor directory, which is the case directory or
        an install directory below the root the path file names."""
        return [os.path.join(self.path, relative, TRACE)
                for relative in [""] + [d for d, _ in self.case.install_dirs]]

    def environment(self, single):
        env = {k: v for k, v in os.environ.items() if not k.startswith("KELVARN_")}
        env["LC_ALL"] = "C"
        env["KELVARN_PATH_FILE"] = os.path.join(self.path, "Prtg_Path.Txt")
        if self.case.named_sensor_dir:
            env["KELVARN_SENSOR_DIR"] = self.path
        if single:
            env["KELVARN_SINGLE_READS"] = "1"
        return env


def run_program(argv, case_dir, single):
    """Runs one program in the case directory and collects what it left."""
    for trace_path in case_dir.trace_paths():
        if os.path.exists(trace_path):
            os.remove(trace_path)
    started = time.monotonic()
    process = subprocess.Popen(argv, cwd=case_dir.path, env=case_dir.environment(single),
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True)
    try:
        stdout, stderr = process.communicate(timeout=RUN_TIMEOUT_S)
        exit_code = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        stdout, stderr = process.communicate()
        exit_code = -1000  # stands for "killed after the timeout"
    trace = None
    for trace_path in case_dir.trace_paths():
        if os.path.exists(trace_path):
            with open(trace_path, "rb") as f:
                # Named by where it lies when that is not the case directory.
                where = os.path.relpath(trace_path, case_dir.path).encode()
                label = b"" if where == TRACE.encode() else b"[" + where + b"]\n"
                trace = (trace or b"") + label + masked_trace(f.read())
    return Result(stdout, stderr, exit_code, trace, time.monotonic() - started)


def runs_of(case):
    """The (label, program, arguments, single reads) of each run a case compares."""
    runs = [("kelvarn, one read per entry", "kelvarn", case.args, True),
            ("kelvarn, packed", "kelvarn", case.args, False)]
    if case.prfcheck_args is not None:
        runs.append(("prfcheck", "prfcheck", case.prfcheck_args, False))
    if case.s7read_args is not None:
        runs.append(("s7read", "s7read", case.s7read_args, False))
    return runs


def first_differences(old, new, limit=3):
    """Text of the first lines in which two byte strings differ."""
    if old is None or new is None:
        return ["    old: %s" % ("no file" if old is None else "%d bytes" % len(old)),
                "    new: %s" % ("no file" if new is None else "%d bytes" % len(new))]
    old_lines = old.splitlines(keepends=True)
    new_lines = new.splitlines(keepends=True)
    shown = []
    for number in range(max(len(old_lines), len(new_lines))):
        a = old_lines[number] if number < len(old_lines) else None
        b = new_lines[number] if number < len(new_lines) else None
        if a == b:
            continue
        shown.append("    line %d old: %s" % (number + 1, "(none)" if a is None else repr(a)[1:]))
        shown.append("    line %d new: %s" % (number + 1, "(none)" if b is None else repr(b)[1:]))
        if len(shown) >= 2 * limit:
            break
    return shown


class Outcome:
    """The comparisons of one case."""

    def __init__(self, case):
        self.case = case
        self.runs = 0
        self.equal = 0
        self.differences = []  # (label, lines)
        self.error = None
        self.seconds = 0.0


def run_case(case, options, keep_root):
    outcome = Outcome(case)
    started = time.monotonic()
    root = keep_root or tempfile.mkdtemp(prefix="kelvarn-diff-")
    path = os.path.join(root, "case-%d" % case.seed)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    config_path = os.path.join(path, "s7sim.cfg")
    with open(config_path, "w") as f:
        f.write(case.sim_config)
    sim = Simulator(options.sim, config_path)
    try:
        sim.start()
        case_dir = CaseDir(case, path, sim.port)
        describe(case, case_dir, sim)
        for label, program, args, single in runs_of(case):
            results = []
            for build in (options.old, options.new):
                if case.sim_restarts:
                    sim.restart()
                argv = [os.path.join(build, "bin", program)] + [case_dir.fill(a) for a in args]
                results.append(run_program(argv, case_dir, single))
            outcome.runs += 1
            lines = []
            for (part, a), (_, b) in zip(results[0].parts(), results[1].parts()):
                if a != b:
                    lines.append("  %s differs:" % part)
                    lines += first_differences(a, b)
            if lines:
                outcome.differences.append((label, lines))
            else:
                outcome.equal += 1
    except (RuntimeError, OSError) as error:
        outcome.error = str(error)
    finally:
        sim.stop()
        if not keep_root:
            shutil.rmtree(root, ignore_errors=True)
    outcome.seconds = time.monotonic() - started
    return outcome


def describe(case, case_dir, sim):
    """case.txt: what the case runs, for a person reproducing it by hand."""
    def words(args):
        return " ".join(shlex.quote(case_dir.fill(a).decode("latin-1")) for a in args)

    lines = ["seed %d" % case.seed,
             "s7sim --port %d --config s7sim.cfg" % sim.port,
             "kelvarn %s" % words(case.args)]
    if case.named_sensor_dir:
        lines.append("  with KELVARN_SENSOR_DIR=%s" % case_dir.path)
    if case.prfcheck_args is not None:
        lines.append("prfcheck %s" % words(case.prfcheck_args))
    if case.s7read_args is not None:
        lines.append("s7read %s" % words(case.s7read_args))
    if case.notes:
        lines.append("notes: " + ", ".join(case.notes))
    case_dir.write("case.txt", ("\n".join(lines) + "\n").encode())


def case_seeds(seed, count):
    rng = random.Random(seed)
    return [rng.getrandbits(40) for _ in range(count)]


def reproduce_command(options, seed):
    return " ".join(shlex.quote(word) for word in [
        "python3", os.path.abspath(__file__), options.old, options.new, "--sim", options.sim,
        "--case", str(seed), "--keep", "/tmp/kelvarn-diff-%d" % seed])


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        description="Runs two builds of the sensor on generated cases and compares them.")
    parser.add_argument("old", help="the build before the change (holds bin/kelvarn)")
    parser.add_argument("new", help="the build after the change")
    parser.add_argument("--count", type=int, default=100, help="cases (default 100)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the case seeds (default 1)")
    parser.add_argument("--jobs", type=int, default=2, help="cases at once (default 2)")
    parser.add_argument("--sim", help="s7sim to use (default NEW_BUILD/bin/s7sim)")
    parser.add_argument("--keep", help="keep the case directories below this directory")
    parser.add_argument("--case", type=int, help="run only the case of this seed")
    options = parser.parse_args(argv)
    options.old = os.path.abspath(options.old)
    options.new = os.path.abspath(options.new)
    options.sim = os.path.abspath(options.sim or os.path.join(options.new, "bin", "s7sim"))
    for path in [os.path.join(b, "bin", p) for b in (options.old, options.new)
                 for p in ("kelvarn", "prfcheck", "s7read")] + [options.sim]:
        if not os.access(path, os.X_OK):
            parser.error("no program at " + path)
    if options.keep:
        options.keep = os.path.abspath(options.keep)
        os.makedirs(options.keep, exist_ok=True)
    return options


def main(argv):
    options = parse_arguments(argv)
    seeds = [options.case] if options.case is not None else case_seeds(options.seed,
                                                                       options.count)
    started = time.monotonic()
    outcomes = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        futures = [pool.submit(run_case, case_generator.generate(seed), options, options.keep)
                   for seed in seeds]
        for future in futures:
            outcomes.append(future.result())
    runs = sum(o.runs for o in outcomes)
    equal = sum(o.equal for o in outcomes)
    different = sum(len(o.differences) for o in outcomes)
    failed = [o for o in outcomes if o.error is not None]
    for outcome in outcomes:
        if not outcome.differences and outcome.error is None:
            continue
        print("case %d (%s):" % (outcome.case.seed, ", ".join(outcome.case.notes) or "plain"))
        print("  reproduce: " + reproduce_command(options, outcome.case.seed))
        if outcome.error is not None:
            print("  could not be run: " + outcome.error)
        for label, lines in outcome.differences:
            print("  %s:" % label)
            for line in lines:
                print("  " + line)
    slowest = max(outcomes, key=lambda o: o.seconds, default=None)
    print("old %s\nnew %s\nsim %s" % (options.old, options.new, options.sim))
    print("cases %d, runs %d (each by both builds), equal %d, different %d%s; %.0f s%s"
          % (len(outcomes), runs, equal, different,
             ", not run %d" % len(failed) if failed else "", time.monotonic() - started,
             "; slowest case %d, %.0f s" % (slowest.case.seed, slowest.seconds)
             if slowest else ""))
    return 1 if different or failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
