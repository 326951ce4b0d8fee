#!/usr/bin/env bash
# Sets up a fresh Debian machine for the native build (scripts/install-deps.sh build: compiler,
# CMake, Ninja), builds the sensor, its library and the simulated controller, and runs a real
# scan: the sensor reads the example profile from the bundled simulated controller over
# ISO-on-TCP on loopback and prints its result document; then a traced run and its trace file.
# The tests and their packages are scripts/test.sh's.
# Usage (as root on a fresh machine): bash scripts/demo.sh
#        (already set up):            bash scripts/demo.sh --no-install
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

if [[ "${1:-}" != "--no-install" ]]; then
  bash "$root/scripts/install-deps.sh" build
fi
# Only what the demo runs: the build tree's tests are made by scripts/build.sh or scripts/test.sh.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARN_TESTS=OFF >/dev/null
ninja -C "$build" -j"$(nproc)" kelvarn s7sim

work=$(mktemp -d /tmp/kelvarn-demo-XXXXXX)
sim_out=$work/s7sim.out
"$build/bin/s7sim" --port 0 --config "$root/examples/plant1-sim.cfg" >"$sim_out" &
sim=$!
trap 'kill $sim 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [[ -s $sim_out ]] && break; sleep 0.1; done
port=$(head -n 1 "$sim_out")

# A sensor directory: the dialect record and the profile, pointed at the simulated controller.
cp "$root/examples/Kelvarn.Dialect" "$work/"
sed "s/^IP-Addr....: .*/IP-Addr....: 127.0.0.1:$port/" "$root/examples/Plant1.Prf" >"$work/Plant1.Prf"
cd "$work"

echo "== kelvarn Plant1.Prf Scan=All   (simulated controller on 127.0.0.1:$port)"
"$build/bin/kelvarn" Plant1.Prf Scan=All
echo "== exit code $?"
echo
echo "== kelvarn Plant1.Prf Profiler.Prf Scan=All   (traced)"
"$build/bin/kelvarn" Plant1.Prf Profiler.Prf Scan=All >/dev/null
echo "== Profiler.Trc"
cat Profiler.Trc
