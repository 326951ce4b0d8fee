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
# The binaries are cross-built as Release, checked (import and export tables) and stripped; text
# files get CR LF line ends, as Windows editors and the monitor's administrators expect.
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

for tool in cmake zip "$triple-strip"; do
  command -v "$tool" > /dev/null || die "$tool not found (Debian packages: cmake, zip, binutils-mingw-w64-i686)"
done

# The version the sensor reports is the kit's version.
version=$(sed -n 's/.*kVersion = "\([^"]*\)".*/\1/p' "$repo/src/run/startup.h")
[[ -n $version ]] || die "cannot find the version in src/run/startup.h"
name=Kelvarn-$version-win32

# The example profile is the one the README's demo uses.
profile=$repo/examples/Plant1.Prf
[[ -f $profile ]] || die "no example profile (examples/Plant1.Prf)"

mkdir -p "$build"
cmake -S "$repo" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$triple.cmake" \
  -DCMAKE_BUILD_TYPE=Release > "$build/configure.log" 2>&1 ||
  die "configure failed; see $build/configure.log"
cmake --build "$build" --target kelvarn prfcheck s7read -j "$jobs"
"$repo/tests/windows/check_binaries.sh" "$build/bin"

# Writes a text file with CR LF line ends, whatever the source's line ends are.
to_crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" > "$2"; }

stage=$build/release/$name
rm -rf "$stage"
mkdir -p "$stage"
"$triple-strip" -o "$stage/Kelvarn.exe" "$build/bin/Kelvarn.exe"
"$triple-strip" -o "$stage/Drovik.dll" "$build/bin/Drovik.dll"
"$triple-strip" -o "$stage/Prfcheck.exe" "$build/bin/Prfcheck.exe"
"$triple-strip" -o "$stage/s7read.exe" "$build/bin/s7read.exe"
printf 'Xml\r\n' > "$stage/Kelvarn.Dialect"
to_crlf "$profile" "$stage/Plant1.Prf"
to_crlf "$here/INSTALL.txt" "$stage/INSTALL.txt"

# The stripped copies must still be what was checked.
"$repo/tests/windows/check_binaries.sh" "$stage" > /dev/null ||
  die "the stripped binaries fail the import/export check"
for tool in Prfcheck.exe s7read.exe; do
  [[ -f $stage/$tool ]] || die "no $tool in the kit"
done
for text in Kelvarn.Dialect Plant1.Prf INSTALL.txt; do
  if grep -q $'[^\r]$\|^$' "$stage/$text"; then
    die "$text has a line that does not end in CR LF"
  fi
done

zip_file=$build/$name.zip
rm -f "$zip_file"
(cd "$build/release" && zip -q -X -r "$zip_file" "$name")
echo "make_release: $zip_file"
unzip -l "$zip_file" 2> /dev/null || zip -sf "$zip_file"
