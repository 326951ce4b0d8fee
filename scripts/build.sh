#!/usr/bin/env bash
# Configures and builds the native tree (sensor, S7 library, tools, simulated controller, tests;
# the tests need the packages of scripts/install-deps.sh test).
# Usage: scripts/build.sh [build-dir] [extra cmake arguments...]   e.g. -DKELVARN_TESTS=OFF
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARN_TESTS=ON "$@" >/dev/null
ninja -C "$build" -j"$(nproc)"
