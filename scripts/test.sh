#!/usr/bin/env bash
# Runs every test: the native unit, library, simulator and end-to-end tests; the Windows build's
# checks and its end-to-end suite under Wine; the packages (the Debian package installed on this
# machine, used and purged; the documents' shell lines; the Windows kit); and the whole native
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer. Installs the packages it
# needs first (scripts/install-deps.sh test; --no-install skips that): the monitors, which only
# the native tests and the packages need, beside the native build, the others before it.
#
# Three trees are built: build/ (native), build-win32/ (the Windows programs, and build-win32-x64/
# where the machine cannot start 32-bit programs) and build-asan/. The native tree is built
# first; the Windows and sanitizer trees are then built in the background, at a lower priority,
# while the tests of the earlier phase run: those tests mostly wait (on timeouts and on the
# simulated controller), the builds need the processor. Every phase runs even when an earlier
# one failed; the exit code is 0 only when all passed. Build logs of the background builds are
# in build/test-logs/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# Tests at once: twice the processors, as most of them sleep on a socket or a timeout; four times
# in the sanitizer phase, the last, which has the machine to itself.
test_jobs=$((2 * jobs))
last_test_jobs=$((4 * jobs))

logs=$root/build/test-logs
mkdir -p "$logs"
monitors_install=
if [[ "${1:-}" != "--no-install" ]]; then
  bash "$root/scripts/install-deps.sh" test-without-monitors
  # Unpacking and configuring packages needs little processor; the build beside it needs both.
  nice -n 10 bash "$root/scripts/install-deps.sh" monitors > "$logs/install-monitors.log" 2>&1 &
  monitors_install=$!
fi

started=$SECONDS
phase_start=$SECONDS
timings=()
failed=()

step() {
  echo "== $*"
  phase_start=$SECONDS
}
# done_phase NAME STATUS: records the phase's time and whether it failed.
done_phase() {
  timings+=("$(printf '%-22s %4d s' "$1" $((SECONDS - phase_start)))")
  (($2 == 0)) || failed+=("$1")
}

step "native build"
status=0
# Line tables only, as the sanitizer tree has: a third less compile time than full debug
# information, and a failing test's backtrace still names its lines.
bash "$root/scripts/build.sh" "$root/build" -DKELVARN_TESTS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" || status=$?
done_phase "native build" $status
if ((status != 0)); then
  echo "test.sh: the native build failed; nothing else can run" >&2
  [[ -z $monitors_install ]] || wait "$monitors_install" || true
  exit 1
fi

rm -f "$logs"/*.rc
# The background builds, one after the other, in the order their tests need them: the Windows
# programs that Wine runs and the Wine prefix, then the 32-bit programs whose tables are checked
# after the suite (the same build where the machine runs 32-bit programs), then the sanitizer
# tree. Each leaves its exit code in LOGS/NAME.rc.
setsid bash -c '
  root=$1 logs=$2 jobs=$3
  for steps in wine-build tables-build; do
    KELVARN_WINE_STEPS=$steps KELVARN_NATIVE_BUILD=$root/build JOBS=$jobs \
      nice -n 10 bash "$root/tests/windows/run_wine_suite.sh" "$root/build-win32" \
      > "$logs/$steps.log" 2>&1
    echo $? > "$logs/$steps.rc"
  done
  nice -n 10 bash "$root/scripts/build.sh" "$root/build-asan" -DKELVARN_TESTS=ON -DKELVARN_SANITIZE=ON \
    > "$logs/asan-build.log" 2>&1
  echo $? > "$logs/asan-build.rc"
' background-builds "$root" "$logs" "$jobs" &
builder=$!
trap 'kill -- -$builder 2>/dev/null || true' EXIT

# wait_for NAME: waits for the background build NAME; returns its exit code (showing its log's
# end when it failed).
wait_for() {
  while [[ ! -f $logs/$1.rc ]]; do sleep 1; done
  local rc
  rc=$(cat "$logs/$1.rc")
  if ((rc != 0)); then
    echo "test.sh: the $1 failed; the end of $logs/$1.log:" >&2
    tail -n 40 "$logs/$1.log" >&2
  fi
  return "$rc"
}

# The monitors' tests skip where a monitor is missing: a failed install fails the run here.
if [[ -n $monitors_install ]]; then
  step "monitors install (wait)"
  status=0
  wait "$monitors_install" || status=$?
  if ((status != 0)); then
    echo "test.sh: installing the monitors failed; the end of $logs/install-monitors.log:" >&2
    tail -n 40 "$logs/install-monitors.log" >&2
  fi
  done_phase "monitors install (wait)" $status
fi

step "native tests"
status=0
ctest --test-dir "$root/build" --output-on-failure -j"$test_jobs" -LE package || status=$?
done_phase "native tests" $status

# after_build BUILD WAIT_LABEL LABEL COMMAND...: waits for the background build BUILD (a phase of
# its own, WAIT_LABEL), then runs COMMAND as the phase LABEL when that build passed.
after_build() {
  local build=$1 wait_label=$2 label=$3
  shift 3
  step "$label (waiting for its build)"
  local status=0
  wait_for "$build" || status=$?
  done_phase "$wait_label" $status
  ((status == 0)) || return 0
  step "$label"
  "$@" || status=$?
  done_phase "$label" $status
}

after_build wine-build "Windows build (wait)" "Windows under Wine" \
  env KELVARN_WINE_STEPS=wine KELVARN_NATIVE_BUILD="$root/build" JOBS="$jobs" TEST_JOBS="$test_jobs" \
  bash "$root/tests/windows/run_wine_suite.sh" "$root/build-win32"
after_build tables-build "32-bit build (wait)" "Windows tables" \
  env KELVARN_WINE_STEPS=tables bash "$root/tests/windows/run_wine_suite.sh" "$root/build-win32"
# The packages: two of their tests install and remove system files (as root), so the phase runs
# while no other test of this script does; the Windows kit is made from the 32-bit cross build.
step "packages"
status=0
KELVARN_CROSS_BUILD=$root/build-win32 \
  ctest --test-dir "$root/build" --output-on-failure -L package -j"$jobs" || status=$?
done_phase "packages" $status

after_build asan-build "sanitizer build (wait)" "sanitizer tests" \
  env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j"$last_test_jobs"

echo "== times"
printf '  %s\n' "${timings[@]}"
echo "  total                  $((SECONDS - started)) s"
if ((${#failed[@]} > 0)); then
  echo "test.sh: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all phases passed"
