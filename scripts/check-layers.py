#!/usr/bin/env python3
"""Checks that every include of src/ follows the layer table, src/layers.txt.

    check-layers.py [--root REPO] [--layout]

Reads every source and header below src/ (the folder under src/ is the file's layer) and each
of its includes written in quotes. An include is allowed when it names the file's own folder, a
layer its row lists, or a path below one of the row's other words ("s7/include/..."); a unit test
(*_test.cpp) may also include what its row lists after "| tests:". Includes are written from the
root of their tree, so one without a folder is refused too. Every refusal names the file and
line, the include and the row that does not allow it.

--layout also checks that the layout section of docs/architecture.md shows the table's rows as
they stand.

Exit code 0 when everything follows the table, 1 otherwise, 2 on a table that cannot be read.
"""
import argparse
import os
import re
import sys

TABLE = os.path.join("src", "layers.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


class TableError(Exception):
    pass


class Row:
    """One layer: what its sources may include, what its tests may include besides."""

    def __init__(self, text, layer, sources, tests):
        self.text = text
        self.layer = layer
        self.sources = sources
        self.tests = tests


def parse_row(text):
    layer, colon, rest = text.partition(":")
    if not colon or not re.fullmatch(r"[a-z0-9_]+", layer.strip()):
        raise TableError("not a row of the form 'folder: words | tests: words': " + text)
    sources, _, tests = rest.partition("|")
    tests = tests.strip()
    if tests and not tests.startswith("tests:"):
        raise TableError("after '|' a row has 'tests:': " + text)
    return Row(text, layer.strip(), sources.split(), tests[len("tests:"):].split())


def read_table(root):
    """The rows of src/layers.txt by layer, in their order."""
    rows = {}
    with open(os.path.join(root, TABLE), encoding="utf-8") as table:
        for line in table:
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            row = parse_row(text)
            if row.layer in rows:
                raise TableError("the layer %s has two rows" % row.layer)
            rows[row.layer] = row
    for row in rows.values():
        if row.layer in row.sources + row.tests:
            raise TableError("the row of %s names its own folder" % row.layer)
    return rows


def allowed(include, words, rows):
    """Whether `include` names a layer among `words` or a path below one of its other words."""
    folder = include.split("/", 1)[0]
    if folder in rows:
        return folder in words
    return any(word not in rows and include.startswith(word + "/") for word in words)


def refusal(path, number, include, row, is_test, rows):
    """Why the include on line `number` of `path` is refused; None when it is allowed."""
    where = '%s:%d: #include "%s": ' % (path, number, include)
    if "/" not in include:
        return where + "includes are written from the root of their tree (\"%s/...\")" % row.layer
    if include.split("/", 1)[0] == row.layer:
        return None
    words = row.sources + (row.tests if is_test else [])
    if allowed(include, words, rows):
        return None
    kind = "a test of %s" % row.layer if is_test else row.layer
    target = include.split("/", 1)[0]
    if target not in rows:
        target = include.rsplit("/", 1)[0]
    return where + "%s may not include %s (%s: %s)" % (kind, target, TABLE, row.text)


def sources(root):
    """Every source and header below src/, as paths relative to the root, in a stable order."""
    src = os.path.join(root, "src")
    for top, folders, files in os.walk(src):
        folders.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(top, name), root)


def check_includes(root, rows):
    faults = []
    for path in sources(root):
        parts = path.split(os.sep)
        if len(parts) < 3:
            faults.append("%s: a source of src/ stands in a layer's folder" % path)
            continue
        row = rows.get(parts[1])
        if row is None:
            faults.append("%s: the folder src/%s has no row in %s" % (path, parts[1], TABLE))
            continue
        is_test = parts[-1].endswith("_test.cpp")
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if match:
                    fault = refusal(path, number, match.group(1), row, is_test, rows)
                    if fault:
                        faults.append(fault)
    return faults


LAYOUT_PAGE = "docs/architecture.md"


def check_layout_page(root, rows):
    """The layout section of the architecture page must show the rows as the table has them."""
    with open(os.path.join(root, LAYOUT_PAGE), encoding="utf-8") as page:
        text = page.read()
    section = re.search(r"^## Layout\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if not section:
        return ["%s: no section '## Layout'" % LAYOUT_PAGE]
    shown = [line.strip() for line in section.group(1).splitlines()
             if re.match(r"\s*(%s):" % "|".join(map(re.escape, rows)), line)]
    wanted = [row.text for row in rows.values()]
    if shown == wanted:
        return []
    return ["%s: the layout section shows the layers as\n    %s\nbut %s has\n    %s"
            % (LAYOUT_PAGE, "\n    ".join(shown) or "(no rows)", TABLE, "\n    ".join(wanted))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--layout", action="store_true")
    args = parser.parse_args()
    try:
        rows = read_table(args.root)
    except (OSError, TableError) as error:
        print("check-layers: %s: %s" % (TABLE, error), file=sys.stderr)
        return 2
    faults = check_includes(args.root, rows)
    if args.layout:
        faults += check_layout_page(args.root, rows)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
