#!/usr/bin/env bash
# Cross-builds the 32-bit Windows sensor, library and tools (Prfcheck.exe, s7read.exe), checks
# their import and export tables, and runs them under Wine: first a start-up check here, then the
# end-to-end suite (tests/e2e), built natively and pointed at Kelvarn.exe, Prfcheck.exe and
# s7read.exe through KELVARN_SENSOR_CMD, KELVARN_PRFCHECK_CMD and KELVARN_S7READ_CMD. The
# simulated controller it talks to is the Linux one, on loopback.
#
# Usage: tests/windows/run_wine_suite.sh [BUILD_DIR [GTEST_ARGS...]]
#   BUILD_DIR             the cross build (default: build-win32 in the repository); the Wine
#                         prefix goes to BUILD_DIR/wineprefix
#   GTEST_ARGS            run the suite's program directly with these arguments, its tests one
#                         after the other, e.g. --gtest_filter=SetupErrors.*
#   KELVARN_NATIVE_BUILD  a configured native build (with tests) to build the suite in; without
#                         it the suite is built in BUILD_DIR/host
#   JOBS                  parallel build jobs (default 2)
#   TEST_JOBS             tests run at once under Wine (default 4; they mostly wait on the
#                         controller and the timeouts, not on the processor)
#   KELVARN_WINE_STEPS    the steps to take, a comma-separated list of
#                           wine-build    the cross build that Wine runs, the suite and the Wine
#                                         prefix (created once, in BUILD_DIR's build)
#                           tables-build  the 32-bit cross build, whose tables are checked
#                           tables        the import and export tables (after tables-build)
#                           wine          start-up and the end-to-end suite under Wine (after
#                                         wine-build)
#                         "all" (default) is all four; "build" both builds. scripts/test.sh makes
#                         the builds while other tests run, and checks the tables after the suite
#   KELVARN_E2E_TARGET    the suite's CMake target (default kelvarn_e2e_tests)
# Without GTEST_ARGS the suite's tests run through ctest (label e2e), in parallel: each uses its
# own ports and directories, and those that use the prefix's one path file C:\Prtg_Path.Txt hold
# a ctest lock on it (tests/e2e/CMakeLists.txt), so they never meet. Exits 0 only when every step
# passed.
#
# Some machines run a kernel without 32-bit emulation, where no i386 program (32-bit Wine's loader
# included) can start. There the 32-bit build is still made and its tables checked, and the Wine
# steps run a 64-bit build of the same sources (BUILD_DIR-x64) under 64-bit Wine instead; the
# script says so on its output. KELVARN_WINE_ARCH=win32 or win64 forces the choice.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-$repo/build-win32}
shift || true
host=${KELVARN_NATIVE_BUILD:-$build/host}
jobs=${JOBS:-2}
test_jobs=${TEST_JOBS:-4}
steps=${KELVARN_WINE_STEPS:-all}
case $steps in
  all) steps=tables-build,wine-build,tables,wine ;;
  build) steps=tables-build,wine-build ;;
esac
wants() { [[ ,$steps, == *,$1,* ]]; }
e2e_target=${KELVARN_E2E_TARGET:-kelvarn_e2e_tests}

step() { echo "== $*"; }
die() {
  echo "run_wine_suite: $*" >&2
  exit 1
}

# Whether this machine can start 32-bit programs at all: 32-bit Wine's loader is one.
can_run_32bit() {
  local loader=/lib/ld-linux.so.2
  [[ -x $loader ]] && "$loader" --version > /dev/null 2>&1
}
if [[ -z ${KELVARN_WINE_ARCH:-} ]]; then
  if can_run_32bit; then
    export KELVARN_WINE_ARCH=win32
  else
    export KELVARN_WINE_ARCH=win64
  fi
fi
wine_build=$build
[[ $KELVARN_WINE_ARCH == win64 ]] && wine_build=$build-x64

# cross_build DIR TOOLCHAIN: the Windows programs of one architecture, as Release. Their sources
# are compiled sixteen to a unit, as the sanitizer tree's are: half the compile time, and the same
# programs (the native tree compiles them file by file, which finds a missing include; the kit,
# packaging/make_release.sh, builds its own tree file by file).
cross_build() {
  local dir=$1 toolchain=$2
  mkdir -p "$dir"
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    cmake -S "$repo" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 \
      > "$dir/configure.log" 2>&1 ||
      die "configure failed; see $dir/configure.log"
  fi
  cmake --build "$dir" --target kelvarn prfcheck s7read -j "$jobs"
}

if wants tables-build || { wants wine-build && [[ $wine_build == "$build" ]]; }; then
  step "cross build in $build"
  cross_build "$build" toolchain-i686-w64-mingw32.cmake
fi
if wants wine-build; then
  if [[ $wine_build != "$build" ]]; then
    step "64-bit cross build in $wine_build"
    cross_build "$wine_build" toolchain-x86_64-w64-mingw32.cmake
  fi
  if [[ ! -f $host/CMakeCache.txt ]]; then
    mkdir -p "$host"
    cmake -S "$repo" -B "$host" -G Ninja -DKELVARN_TESTS=ON > "$host/configure.log" 2>&1 ||
      die "native configure failed; see $host/configure.log"
  fi
  # The suite runs the Linux simulated controller; the sensor under Wine reaches it on loopback.
  step "the end-to-end suite in $host"
  cmake --build "$host" --target "$e2e_target" s7sim -j "$jobs"
  # Creating the prefix takes Wine a while: made with the build, it is ready when the suite starts.
  if ! wants wine; then
    step "Wine prefix ($KELVARN_WINE_ARCH)"
    prepared=0
    (
      # shellcheck source=wine_env.sh
      source "$here/wine_env.sh" "$wine_build"
      status=$?
      kelvarn_wine_stop
      exit $status
    ) || prepared=$?
    ((prepared == 0)) || die "the Wine prefix could not be prepared"
  fi
fi

if wants tables; then
  step "import and export tables"
  "$here/check_binaries_test.sh"
  for tool in Prfcheck.exe s7read.exe; do
    [[ -f $build/bin/$tool ]] || die "the cross build made no $tool"
  done
  "$here/check_binaries.sh" "$build/bin"
fi
wants wine || exit 0

if [[ $KELVARN_WINE_ARCH == win64 ]]; then
  echo "NOTE: this machine cannot execute 32-bit programs (its kernel has no IA-32 emulation);"
  echo "NOTE: the Wine steps run the 64-bit Windows build of the same sources under 64-bit Wine."
fi

step "Wine prefix ($KELVARN_WINE_ARCH)"
# shellcheck source=wine_env.sh
source "$here/wine_env.sh" "$wine_build"
trap kelvarn_wine_stop EXIT

step "start-up under Wine"
"$here/wine_startup_check.sh"

step "end-to-end suite under Wine"
[[ -f $repo/tests/e2e/CMakeLists.txt ]] || die "the end-to-end suite (tests/e2e) is not in the tree yet"
if (($# > 0)); then
  suite=$(find "$host" -type f -name "$e2e_target" -perm -u+x | head -n 1)
  [[ -n $suite ]] || die "the suite's program $e2e_target was not built"
  "$suite" "$@"
else
  ctest --test-dir "$host" -L e2e -j "$test_jobs" --output-on-failure
fi
