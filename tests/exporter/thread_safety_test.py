#!/usr/bin/env python3
"""The exporter's locking passes clang's thread-safety analysis, and a lock taken away fails it.

    thread_safety_test.py REPO

The check, scripts/check-thread-safety.py, runs on the repository as it stands, and then on
scratch copies of it, each with one lock of the exporter taken away: each must fail with clang's
word for the access that has lost its mutex.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
CHECK = os.path.join(REPO, "scripts", "check-thread-safety.py")


def run_check(root, *sources):
    return subprocess.run([sys.executable, CHECK, "--root", root, *sources], capture_output=True,
                          text=True, timeout=600)


def scratch_copy(target):
    """What the exporter's sources include: src, the library's header, the calendar, test
    support."""
    for part in ["src", "s7/include", "calendar", "tests/support"]:
        shutil.copytree(os.path.join(REPO, part), os.path.join(target, part))


class ThreadSafetyTest(unittest.TestCase):
    def test_the_exporter_as_it_stands_passes(self):
        result = run_check(REPO)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_an_access_without_its_lock_fails(self):
        # (file, the lock line taken away, what clang says)
        cases = [
            ("src/exporter/scan_gate.cpp",
             "int TScanGate::Running() const {\n  TMutexLock lock(mutex_);\n",
             "reading variable 'running_' requires holding mutex 'mutex_'"),
            ("src/exporter/scan_gate.cpp",
             "  {\n    TMutexLock lock(mutex_);\n    controllers_.at(controller).Busy = false;",
             "calling function 'Forget' requires holding mutex 'mutex_' exclusively"),
            ("src/exporter/service.cpp",
             "  TMutexLock lock(mutex_);\n  ++probes_",
             "writing variable 'duration_count_' requires holding mutex 'mutex_' exclusively"),
            ("src/exporter/http/request_deadlines.cpp",
             "void TRequestDeadlines::Forget(const void* key) {\n  TMutexLock lock(mutex_);\n",
             "variable 'watched_' requires holding mutex 'mutex_'"),
            ("src/exporter/http/server.cpp",
             "void THttpServer::RequestOpened() {\n  TMutexLock lock(mutex_);\n",
             "variable 'open_requests_' requires holding mutex 'mutex_'"),
        ]
        for path, lock, message in cases:
            with self.subTest(path=path, message=message):
                root = tempfile.mkdtemp(prefix="thread-safety-")
                self.addCleanup(shutil.rmtree, root)
                scratch_copy(root)
                source = os.path.join(root, path)
                with open(source, encoding="utf-8") as text:
                    code = text.read()
                self.assertIn(lock, code)
                lines = lock.split("\n")
                kept = "\n".join(line for line in lines if "TMutexLock" not in line)
                with open(source, "w", encoding="utf-8") as text:
                    text.write(code.replace(lock, kept, 1))
                result = run_check(root, path)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(path, result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
