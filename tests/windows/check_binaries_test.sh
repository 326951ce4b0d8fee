#!/usr/bin/env bash
# Proves that check_binaries.sh accepts a correctly linked pair of Kelvarn.exe and Drovik.dll and
# rejects each way of getting it wrong: decorated exports, an import library that does not map
# the decorated symbols to plain names, a program that needs the MinGW runtime DLLs, a function
# the program does not import (the counter and timer reads among them, which the sensor calls). The pairs are built from tests/windows/fixtures with the cross
# compiler, independently of the real build.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
include=$here/../../s7/include
fixtures=$here/fixtures
cc=i686-w64-mingw32-gcc-posix
cxx=i686-w64-mingw32-g++-posix
dlltool=i686-w64-mingw32-dlltool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# library DIR [LDFLAGS...]: Drovik.dll in DIR, its exports written to DIR/exports.def.
library() {
  local dir=$1
  shift
  mkdir -p "$dir"
  "$cc" -I"$include" -shared -o "$dir/Drovik.dll" "$fixtures/cli_library.c" -static \
    -Wl,--output-def,"$dir/exports.def" "$@"
}

# stdcall_implib DIR: the import library as the cross build makes it (plain imports of decorated
# symbols); the .def's "Cli_X = Cli_X@n" lines become "Cli_X@n".
stdcall_implib() {
  sed -E 's/^([[:space:]]*)[A-Za-z0-9_]+ = ([^ ]+@[0-9]+)/\1\2/' "$1/exports.def" > "$1/stdcall.def"
  "$dlltool" --kill-at --input-def "$1/stdcall.def" --dllname Drovik.dll --output-lib "$1/implib.a"
}

# program DIR [FLAGS...]: Kelvarn.exe in DIR, linked against DIR/implib.a.
program() {
  local dir=$1
  shift
  "$cxx" -I"$include" -o "$dir/Kelvarn.exe" "$fixtures/cli_program.cpp" "$dir/implib.a" "$@"
}

# expect NAME pass|fail [TEXT]: runs the check on work/NAME; a failure must name TEXT.
expect() {
  local name=$1 want=$2 text=${3:-}
  local out code
  out=$("$here/check_binaries.sh" "$work/$name" 2>&1)
  code=$?
  if [[ $want == pass && $code -ne 0 ]]; then
    echo "FAIL $name: rejected a correct pair:"
    echo "$out" | sed 's/^/  /'
    failures=$((failures + 1))
  elif [[ $want == fail && ($code -ne 1 || $out != *"$text"*) ]]; then
    echo "FAIL $name: expected exit 1 and a message with '$text', got exit $code:"
    echo "$out" | sed 's/^/  /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# Right: plain exports, an import library that maps them, static runtime.
library "$work/good" -Wl,--kill-at && stdcall_implib "$work/good" &&
  program "$work/good" -static
expect good pass

# Decorated exports: the DLL cannot stand in for another library of the interface.
library "$work/decorated" && "$dlltool" --input-def "$work/decorated/exports.def" \
  --dllname Drovik.dll --output-lib "$work/decorated/implib.a" && program "$work/decorated" -static
expect decorated fail "exports the decorated name Cli_Create@0"

# Plain exports, but the program imports the decorated names (an import library made from a
# decorated .def without --kill-at): the program would not load against the plain DLL.
mkdir -p "$work/mismatch"
library "$work/mismatch" -Wl,--kill-at
sed -E 's/^([[:space:]]*)[A-Za-z0-9_]+ = ([^ ]+@[0-9]+)/\1\2/' "$work/mismatch/exports.def" \
  > "$work/mismatch/stdcall.def"
"$dlltool" --input-def "$work/mismatch/stdcall.def" --dllname Drovik.dll \
  --output-lib "$work/mismatch/implib.a" && program "$work/mismatch" -static
expect mismatch fail "Kelvarn.exe does not import Cli_Create from Drovik.dll"

# The C++ runtime as DLLs: the sensor would not start on a machine without MinGW.
library "$work/dynamic" -Wl,--kill-at && stdcall_implib "$work/dynamic" && program "$work/dynamic"
expect dynamic fail "needs libstdc++-6.dll"

# The counter and timer reads left out: the sensor reads counters and timers with them.
library "$work/counters" -Wl,--kill-at && stdcall_implib "$work/counters" &&
  program "$work/counters" -static -DLEAVE_OUT_COUNTERS
expect counters fail "Kelvarn.exe does not import Cli_CTRead"

# A function of the interface that the program does not import.
library "$work/missing" -Wl,--kill-at && stdcall_implib "$work/missing" &&
  program "$work/missing" -static -DLEAVE_ONE_OUT
expect missing fail "Kelvarn.exe does not import Cli_GetPduLength"

if ((failures > 0)); then
  echo "check_binaries_test: $failures failure(s)"
  exit 1
fi
echo "check_binaries_test: OK"
