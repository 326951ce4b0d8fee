#!/usr/bin/env python3
"""scripts/check-layers.py refuses what src/layers.txt forbids and lets the rest pass.

    check_layers_test.py REPO

Each case copies what the check reads (the sources and headers of src/, the table, the
architecture page)
into a scratch tree, changes one thing, runs the check there and compares its exit code and
message with the case's.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.getcwd()
CHECK = os.path.join(REPO, "scripts", "check-layers.py")


def scratch_copy(target):
    """The files the check reads, and nothing else."""
    for top, _, files in os.walk(os.path.join(REPO, "src")):
        for name in files:
            if name.endswith((".h", ".cpp")) or name == "layers.txt":
                source = os.path.join(top, name)
                copy = os.path.join(target, os.path.relpath(source, REPO))
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                shutil.copyfile(source, copy)
    os.makedirs(os.path.join(target, "docs"), exist_ok=True)
    shutil.copyfile(os.path.join(REPO, "docs", "architecture.md"),
                    os.path.join(target, "docs", "architecture.md"))


def add_include(root, path, include):
    """Adds `#include "include"` after the last include of `path`; returns that line's number."""
    full = os.path.join(root, path)
    with open(full, encoding="utf-8") as source:
        lines = source.read().split("\n")
    last = max(i for i, line in enumerate(lines) if line.startswith("#include"))
    lines.insert(last + 1, '#include "%s"' % include)
    with open(full, "w", encoding="utf-8") as source:
        source.write("\n".join(lines))
    return last + 2


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as source:
        source.write(text)


def run_check(root, *arguments):
    return subprocess.run([sys.executable, CHECK, "--root", root, *arguments],
                          capture_output=True, text=True, timeout=60)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check-layers-")
        self.addCleanup(shutil.rmtree, self.root)
        scratch_copy(self.root)

    def test_the_copy_as_it_stands_passes(self):
        result = run_check(self.root, "--layout")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_a_forbidden_include_names_the_file_the_include_and_the_rule(self):
        # (file, include, what the refusal says after the include)
        cases = [
            ("src/plc/scan_plan.cpp", "output/trace.h",
             "plc may not include output (src/layers.txt: plc: values common platform"),
            ("src/output/trace.cpp", "plc/s7client.h",
             "output may not include plc (src/layers.txt: output: values common platform"),
            ("src/common/text.cpp", "run/startup.h", "common may not include run"),
            ("src/values/decode.cpp", "profile/entry_parser.h", "values may not include profile"),
            ("src/plc/s7client.cpp", "s7/src/client/errors.h", "plc may not include s7/src/client"),
            ("src/exporter/serve.cpp", "plc/connect_plc.h", "exporter may not include plc"),
            ("src/profile/keywords.h", "support/fake_platform.h", "profile may not include support"),
            ("src/run/startup.cpp", "exporter/serve.h", "run may not include exporter"),
            ("src/platform/platform.cpp", "common/text.h", "platform may not include common"),
            ("src/output/trace_test.cpp", "plc/s7client.h", "a test of output may not include plc"),
        ]
        for path, include, rule in cases:
            with self.subTest(path=path, include=include):
                root = tempfile.mkdtemp(prefix="case-", dir=self.root)
                scratch_copy(root)
                line = add_include(root, path, include)
                result = run_check(root)
                self.assertEqual(result.returncode, 1)
                self.assertIn('%s:%d: #include "%s": %s' % (path, line, include, rule),
                              result.stderr)
                self.assertEqual(len(result.stderr.strip().split("\n")), 1, result.stderr)

    def test_a_test_may_include_what_its_row_lists_after_tests(self):
        add_include(self.root, "src/values/decode_test.cpp", "profile/keywords.h")
        add_include(self.root, "src/plc/scan_plan_test.cpp", "support/fake_cli.h")
        result = run_check(self.root)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_an_include_without_a_folder_is_refused(self):
        line = add_include(self.root, "src/plc/scan_plan.cpp", "scan_plan.h")
        result = run_check(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertIn('src/plc/scan_plan.cpp:%d: #include "scan_plan.h": includes are written '
                      'from the root of their tree ("plc/...")' % line, result.stderr)

    def test_a_folder_without_a_row_is_refused(self):
        write(self.root, "src/gateway/bridge.cpp", '#include "common/text.h"\n')
        result = run_check(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/gateway/bridge.cpp: the folder src/gateway has no row in "
                      "src/layers.txt", result.stderr)

    def test_a_subfolder_belongs_to_its_layer(self):
        write(self.root, "src/exporter/http/extra.cpp", '#include "plc/s7client.h"\n')
        result = run_check(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertIn('src/exporter/http/extra.cpp:1: #include "plc/s7client.h": exporter may '
                      'not include plc', result.stderr)

    def test_the_layout_page_must_show_the_rows_of_the_table(self):
        readme = os.path.join(self.root, "docs", "architecture.md")
        with open(readme, encoding="utf-8") as text:
            shown = text.read()
        row = "plc: values common platform s7/include calendar"
        self.assertIn(row, shown)
        with open(readme, "w", encoding="utf-8") as text:
            text.write(shown.replace(row, "plc: output values common platform s7/include calendar"))
        self.assertEqual(run_check(self.root).returncode, 0)
        result = run_check(self.root, "--layout")
        self.assertEqual(result.returncode, 1)
        self.assertIn("docs/architecture.md: the layout section shows the layers as", result.stderr)
        self.assertIn("plc: output values common platform", result.stderr)

    def test_a_table_that_cannot_be_read_stops_the_check(self):
        table = os.path.join(self.root, "src", "layers.txt")
        with open(table, "a", encoding="utf-8") as text:
            text.write("plc: output\n")
        result = run_check(self.root)
        self.assertEqual(result.returncode, 2)
        self.assertIn("the layer plc has two rows", result.stderr)


if __name__ == "__main__":
    unittest.main()
