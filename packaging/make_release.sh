#!/usr/bin/env bash
# Builds the installation kit for the monitor's administrator: a zip with the 32-bit Windows
# sensor and library, the profile checker Prfcheck.exe and the probe s7read.exe, the dialect
# record, an example profile and INSTALL.txt.
#
# Usage: packaging/make_release.sh [BUILD_DIR]
#   BUILD_DIR  the cross build (default: build-win32 in the repository); the kit is written to
#              BUILD_DIR/Kelvarn-VERSION-win32.zip
#   JOBS       parallel build jobs (default 2)
#
# The binaries are cross-built as Release and their import and export tables checked; CPack then
# makes the zip from the install rules (packaging/windows_kit.cmake: stripped binaries, text files
# with CR LF line ends), the same rules the Debian package comes from. The kit is unpacked again
# and checked as the administrator gets it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
build=${1:-$repo/build-win32}
jobs=${JOBS:-2}
triple=i686-w64-mingw32

die() {
  echo "make_release: $*" >&2
  exit 1
}

for tool in cmake cpack "$triple-strip" "$triple-objdump"; do
  command -v "$tool" > /dev/null || die "$tool not found (Debian packages: cmake, binutils-mingw-w64-i686)"
done

mkdir -p "$build"
cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$triple.cmake" \
  -DCMAKE_BUILD_TYPE=Release > "$build/configure.log" 2>&1 ||
  die "configure failed; see $build/configure.log"
cmake --build "$build" --target kelvarn prfcheck s7read -j "$jobs"
"$repo/tests/windows/check_binaries.sh" "$build/bin"

(cd "$build" && cpack -G ZIP) > "$build/cpack.log" 2>&1 || die "cpack failed; see $build/cpack.log"
zip_file=$(sed -n 's/^CPack: - package: \(.*\.zip\) generated\.$/\1/p' "$build/cpack.log")
[[ -f $zip_file ]] || die "cpack made no zip; see $build/cpack.log"

# The kit as the administrator unpacks it: one folder with exactly these files (the value
# lookups of the controller health channels in lookups/), the binaries
# still what was checked after stripping, the text files with CR LF line ends.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip_file")
name=$(basename "$zip_file" .zip)
kit=$unpacked/$name
expected=(Drovik.dll INSTALL.txt Kelvarn.Dialect Kelvarn.exe Plant1.Prf Prfcheck.exe s7read.exe
          lookups lookups/kelvarn.cpu.fault.ovl lookups/kelvarn.cpu.program.ovl
          lookups/kelvarn.cpu.state.ovl lookups/kelvarn.cpu.switch.ovl)
found=$(cd "$unpacked" && find . -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
wanted=$(printf '%s\n' "$name" "${expected[@]/#/$name/}" | sort | tr '\n' ' ')
[[ $found == "$wanted" ]] || die "the kit holds: $found; expected: $wanted"
"$repo/tests/windows/check_binaries.sh" "$kit" > /dev/null ||
  die "the stripped binaries fail the import/export check"
for text in Kelvarn.Dialect Plant1.Prf INSTALL.txt; do
  if grep -q $'[^\r]$\|^$' "$kit/$text"; then
    die "$text has a line that does not end in CR LF"
  fi
done
printf 'Xml\r\n' | cmp -s - "$kit/Kelvarn.Dialect" || die "the kit's dialect record is not Xml"
for binary in Kelvarn.exe Drovik.dll Prfcheck.exe s7read.exe; do
  "$triple-objdump" -t "$kit/$binary" | grep -qx 'no symbols' || die "$binary is not stripped"
done

echo "make_release: $zip_file"
cmake -E tar tvf "$zip_file"
