#!/usr/bin/env python3
"""Checks the exporter's locking with clang's thread-safety analysis.

    check-thread-safety.py [--root REPO] [--clang CLANG++] [SOURCE...]

Compiles every source of src/exporter (its tests included), or the SOURCEs named (paths below
REPO), with clang++ -fsyntax-only
-Wthread-safety -Werror=thread-safety: a field marked GUARDED_BY read or written without its
mutex, or a function marked REQUIRES called without it, fails the check with clang's message.
The exporter locks through src/exporter/mutex.h, whose wrappers carry the analysis's attributes.

Exit code 0 when every source passes, 1 when one does not or clang++ cannot be run.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys

PACKAGES = ["libmicrohttpd", "yaml-cpp", "gnutls"]


def package_flags():
    try:
        result = subprocess.run(["pkg-config", "--cflags"] + PACKAGES, capture_output=True,
                                text=True, check=True)
    except (OSError, subprocess.CalledProcessError) as error:
        raise SystemExit("check-thread-safety: pkg-config cannot name the exporter's packages: %s"
                         % error)
    return result.stdout.split()


def exporter_sources(root):
    for top, folders, files in os.walk(os.path.join(root, "src", "exporter")):
        folders.sort()
        for name in sorted(files):
            if name.endswith(".cpp"):
                yield os.path.join(top, name)


def check(clang, flags, source):
    result = subprocess.run([clang] + flags + [source], capture_output=True, text=True)
    return source, result.returncode, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--clang", default="clang++")
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if shutil.which(args.clang) is None:
        print("check-thread-safety: %s is not installed (scripts/install-deps.sh test installs "
              "clang)" % args.clang, file=sys.stderr)
        return 1
    flags = ["-std=c++20", "-fsyntax-only", "-Wthread-safety", "-Werror=thread-safety",
             "-I" + os.path.join(root, "src"), "-I" + root, "-I" + os.path.join(root, "tests")]
    flags += package_flags()
    sources = [os.path.join(root, source) for source in args.sources] or list(
        exporter_sources(root))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for source, code, errors in pool.map(lambda s: check(args.clang, flags, s), sources):
            if code != 0:
                failed += 1
                print("check-thread-safety: %s:\n%s" % (os.path.relpath(source, root), errors),
                      file=sys.stderr)
    print("check-thread-safety: %d of %d sources pass" % (len(sources) - failed, len(sources)))
    return 1 if failed or not sources else 0


if __name__ == "__main__":
    sys.exit(main())
