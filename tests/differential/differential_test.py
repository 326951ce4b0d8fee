#!/usr/bin/env python3
"""Tests of the differential run: the same build twice agrees; a build whose document, trace or
exit code differs is caught, with a command that runs the differing case alone; the generator
reaches the corners it promises and makes only controller configs that s7sim takes.

Usage: differential_test.py BUILD_DIR   (a build with bin/kelvarn, prfcheck, s7read, s7sim)
"""
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import case_generator  # noqa: E402
import differential  # noqa: E402

BUILD = None  # set from the command line

# A stand-in for a changed sensor: runs the real one, then spoils what it left in one way.
TAMPERED_SENSOR = r'''#!/usr/bin/env python3
import os, subprocess, sys
real = subprocess.run([%(real)r] + sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
out, code = real.stdout, real.returncode
how = %(how)r
if how == "stdout":
    out = out.replace(b"e", b"E", 1)
elif how == "exit code":
    code += 1
elif how == "trace" and os.path.exists("Profiler.Trc"):
    with open("Profiler.Trc", "rb") as f:
        trace = f.read()
    with open("Profiler.Trc", "wb") as f:
        f.write(trace.replace(b"PDU Negotiated", b"PDU negotiated"))
sys.stdout.buffer.write(out)
sys.stderr.buffer.write(real.stderr)
sys.exit(code)
'''


def tampered_build(root, how):
    """A build directory whose kelvarn spoils its output as `how` says; the other programs are
    the real build's."""
    bin_dir = os.path.join(root, how.replace(" ", "_"), "bin")
    os.makedirs(bin_dir)
    for program in ("prfcheck", "s7read", "s7sim"):
        os.symlink(os.path.join(BUILD, "bin", program), os.path.join(bin_dir, program))
    sensor = os.path.join(bin_dir, "kelvarn")
    with open(sensor, "w") as f:
        f.write(TAMPERED_SENSOR % {"real": os.path.join(BUILD, "bin", "kelvarn"), "how": how})
    os.chmod(sensor, os.stat(sensor).st_mode | stat.S_IXUSR)
    return os.path.dirname(bin_dir)


def differential_run(*args):
    return subprocess.run([sys.executable, os.path.join(HERE, "differential.py")] + list(args),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=900)


class DifferentialRunTest(unittest.TestCase):
    def test_same_build_twice_agrees(self):
        run = differential_run(BUILD, BUILD, "--count", "24", "--seed", "5")
        self.assertEqual(run.returncode, 0, run.stdout)
        summary = re.search(r"cases 24, runs (\d+) \(each by both builds\), equal (\d+), "
                            r"different 0;", run.stdout)
        self.assertIsNotNone(summary, run.stdout)
        self.assertEqual(summary.group(1), summary.group(2))
        self.assertGreaterEqual(int(summary.group(1)), 48)

    def test_changed_build_is_caught(self):
        with tempfile.TemporaryDirectory(prefix="kelvarn-diff-test-") as root:
            for how in ("stdout", "exit code", "trace"):
                with self.subTest(how=how):
                    changed = tampered_build(root, how)
                    run = differential_run(BUILD, changed, "--count", "4", "--seed", "9")
                    self.assertEqual(run.returncode, 1, run.stdout)
                    self.assertIn("  %s differs:" % how, run.stdout)
                    self.assertRegex(run.stdout, r"different [1-9]")
                    self.assertRegex(run.stdout, r"line \d+ old: .*\n.*line \d+ new: ")
            # The command printed for a differing case runs that case alone and finds it again.
            reproduce = re.search(r"reproduce: (.*)", run.stdout).group(1)
            alone = subprocess.run(shlex.split(reproduce), stdout=subprocess.PIPE, text=True,
                                   timeout=300)
            self.assertEqual(alone.returncode, 1, alone.stdout)
            self.assertIn("cases 1, ", alone.stdout)
            self.assertIn("  trace differs:", alone.stdout)
            shutil.rmtree(shlex.split(reproduce)[-1])

    def test_trace_stamps_are_masked_at_line_starts_only(self):
        trace = b"08:05:09 SNS Params: 12:00:00 x\r\n23:59:59 PDU\r\n"
        self.assertEqual(differential.masked_trace(trace),
                         b"hh:mm:ss SNS Params: 12:00:00 x\r\nhh:mm:ss PDU\r\n")
        self.assertIsNone(differential.masked_trace(None))


class CaseGeneratorTest(unittest.TestCase):
    SEEDS = range(1, 3001)

    def test_a_seed_makes_the_same_case(self):
        for seed in (1, 77, 123456789012):
            first, again = case_generator.generate(seed), case_generator.generate(seed)
            self.assertEqual(vars(first), vars(again))
        self.assertNotEqual(case_generator.generate(1).profile,
                            case_generator.generate(2).profile)

    def test_cases_reach_the_corners(self):
        profiles, configs, args, records = [], "", [], set()
        counts = []
        for seed in self.SEEDS:
            case = case_generator.generate(seed)
            profiles.append(case.profile or b"")
            configs += case.sim_config
            args.append(b" ".join(case.args))
            records.add(case.dialect_record)
            counts.append((case.profile or b"").count(b"\n* "))
        corners = [rb"^\xef\xbb\xbfIP-", rb"SPS-Type\.\.\.: LOGO!", rb"SPS-Local\.\.: ",
                   rb"SPS-ConTyp\.: OP", rb"SPS-ConTyp\.: S7 Basic", rb"SPS-ConTyp\.: X",
                   rb"\* [^:\n]*: [^\n]*[&<>\t\x01]", rb"\* DB\d+\.DBX\d+\.[0-7]: ",
                   rb"\* DB\d+\.DBX\d+\.(8|9|12): ", rb"\* [EAM]X\d+\.(8|9|1\d): ",
                   rb"\* D[BWDX]\d", rb"\* AD\d", rb"\* EB\d", rb"\* MW\d", rb"\* DB1\.DBD\d",
                   rb"localhost:", rb"127\.0\.0\.1:1\r", rb"[^\r\n]\Z", rb"\n\n"]
        corners += [rb";" + word.encode() + rb"( |\r|$)" for word in case_generator.TYPE_WORDS]
        corners += [rb"warn=" + re.escape(form.encode()) + rb"( |\r|$)"
                    for form in case_generator.RANGES]
        corners += [rb"crit=" + re.escape(form.encode()) + rb"( |\r|$)"
                    for form in case_generator.BAD_RANGES]
        for corner in corners:
            self.assertTrue(any(re.search(corner, p, re.MULTILINE) for p in profiles), corner)
        for line in ["parallel_jobs 8", "out_of_order", "clock invalid", "clock error",
                     "access_denied", "item_rc", "single_item_reads", "stop_after",
                     "close_after", "refuse_connections", "wrong_pdu_ref", "malformed_reply",
                     "segment_size", "tpdu_size", "db 1 missing", "pdu 480", "pdu 960",
                     "set DB", "delay_ms 2600", "stall_in_reply", "M 16"] + [
                "multi_item_reply " + kind for kind in case_generator.SIM_FAULTS_MULTI]:
            self.assertTrue(line in configs, line)
        joined = b"\n".join(args)
        for keyword in [b"Scan=All", b"Scan=Temp", b"Scan=Zzz", b"Scan=al", b" Input,",
                        b" Output,", b" Merkers,", b" DBase,", b"Profiler.Prf", b"x4"]:
            self.assertTrue(keyword in joined, keyword)
        self.assertTrue(any(b"Scan=" not in a for a in args))
        for dialect in ("Xml", "Statistic", "ConText", "Nagios"):
            self.assertIn((dialect + "\r\n").encode(), records)
        self.assertTrue({b"", b"Nodialect\r\n", None} <= records)
        self.assertGreater(max(counts), 1025)

    def test_every_controller_config_is_taken(self):
        with tempfile.TemporaryDirectory(prefix="kelvarn-diff-test-") as root:
            config_path = os.path.join(root, "s7sim.cfg")
            for seed in range(1, 401):
                with open(config_path, "w") as f:
                    f.write(case_generator.generate(seed).sim_config)
                sim = differential.Simulator(os.path.join(BUILD, "bin", "s7sim"), config_path)
                try:
                    sim.start()
                except RuntimeError as error:
                    self.fail("seed %d: %s" % (seed, error))
                finally:
                    sim.stop()


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
