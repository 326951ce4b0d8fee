#!/usr/bin/env bash
# Runs every test: the native unit, library, simulator and end-to-end tests; the 32-bit Windows
# build's checks and its end-to-end suite under Wine; and the whole native suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer. Needs the packages of scripts/install-deps.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

echo "== native build and tests"
bash "$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== 32-bit Windows build under Wine"
KELVARN_NATIVE_BUILD="$root/build" JOBS=$jobs bash "$root/tests/windows/run_wine_suite.sh" "$root/build-win32"

echo "== sanitizer build and tests"
bash "$root/scripts/build.sh" "$root/build-asan" -DKELVARN_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
