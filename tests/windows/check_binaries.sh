#!/usr/bin/env bash
# Checks the import and export tables of the 32-bit Windows build:
#   - Drovik.dll exports every Cli_ function of s7/include/drovik.h under its plain name
#     (Cli_Create, never Cli_Create@0 or _Cli_Create), so that it can stand in for any library
#     of the same interface and the other way round;
#   - Kelvarn.exe imports each of those functions by that name from Drovik.dll, but for those the
#     library offers beyond what the sensor calls (sensor_may_skip below);
#   - neither needs a DLL beyond the system's and Drovik.dll: the C++ runtime, libgcc and
#     winpthread must be linked in, or the sensor fails to start on a machine without MinGW;
#   - the tools of the kit, Prfcheck.exe and s7read.exe, when BIN_DIR holds them, are 32-bit
#     programs that import only declared Cli_ functions from Drovik.dll and need no other DLL.
#
# Usage: check_binaries.sh BIN_DIR [HEADER]
#   BIN_DIR  the directory holding Kelvarn.exe and Drovik.dll
#   HEADER   the library's public header (default: s7/include/drovik.h of this tree)
# Exits 0 when every check passes, 1 with one line per failure otherwise, 2 on bad usage.
set -u

here=$(cd "$(dirname "$0")" && pwd)
bin_dir=${1:-}
header=${2:-$here/../../s7/include/drovik.h}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}

if [[ -z $bin_dir ]]; then
  echo "usage: $0 BIN_DIR [HEADER]" >&2
  exit 2
fi
exe=$bin_dir/Kelvarn.exe
dll=$bin_dir/Drovik.dll

# DLLs every Windows installation has; anything else must be shipped, and only Drovik.dll is.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|msvcrt|ws2_32|mswsock|iphlpapi|ntdll|bcrypt|secur32|crypt32|winmm|version|api-ms-win-[a-z0-9-]+)\.dll$'

# Functions of the interface that Kelvarn.exe need not import: the library exports them for
# other callers and for sensor versions to come. A name leaves this list once the sensor calls it.
sensor_may_skip=''

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The Cli_ functions the header declares, one per line.
interface_names() {
  grep -E '^DROVIK_API' "$1" | grep -oE '\bCli_[A-Za-z0-9_]+[[:space:]]*\(' | tr -d '( \t' | sort -u
}

# The names in the export table of a PE file.
export_names() {
  "$objdump" -p "$1" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
         on && /^[[:space:]]*$/ {on = 0}
         on {sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print}'
}

# The DLLs a PE file imports, one per line, lower-cased.
imported_dlls() {
  "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z'
}

# The names a PE file imports from one DLL (matched without regard to case).
imports_from() {
  "$objdump" -p "$1" |
    awk -v want="$(echo "$2" | tr 'A-Z' 'a-z')" '
      /^[[:space:]]*DLL Name: / {name = tolower($3); on = (name == want); next}
      on && /Hint\/Ord/ {next}
      on && /^[[:space:]]*$/ {on = 0; next}
      on {print $NF}'
}

check_format() {
  local file=$1
  if [[ ! -f $file ]]; then
    fail "$file does not exist"
    return 1
  fi
  if ! "$objdump" -f "$file" | grep -q 'file format pei-i386'; then
    fail "$file is not a 32-bit Windows (pei-i386) image"
    return 1
  fi
}

check_only_system_dlls() {
  local file=$1 dll_name
  while read -r dll_name; do
    [[ $dll_name == drovik.dll ]] && continue
    if ! [[ $dll_name =~ $system_dlls ]]; then
      fail "$(basename "$file") needs $dll_name, which is not part of Windows (link it statically)"
    fi
  done < <(imported_dlls "$file")
}

if ! command -v "$objdump" > /dev/null; then
  echo "FAIL: $objdump not found (package binutils-mingw-w64-i686)" >&2
  exit 2
fi
names=$(interface_names "$header")
if [[ -z $names ]]; then
  echo "FAIL: no Cli_ function declared in $header" >&2
  exit 2
fi

if check_format "$dll"; then
  exports=$(export_names "$dll")
  for name in $names; do
    grep -qxF "$name" <<< "$exports" || fail "Drovik.dll does not export $name under its plain name"
  done
  while read -r name; do
    [[ -z $name ]] && continue
    if [[ $name == *@* || $name == _Cli_* ]]; then
      fail "Drovik.dll exports the decorated name $name"
    fi
  done <<< "$exports"
  check_only_system_dlls "$dll"
fi

if check_format "$exe"; then
  imported_dlls "$exe" | grep -qx 'drovik.dll' || fail "Kelvarn.exe does not import Drovik.dll"
  imports=$(imports_from "$exe" Drovik.dll)
  for name in $names; do
    [[ " $sensor_may_skip " == *" $name "* ]] && continue
    grep -qxF "$name" <<< "$imports" || fail "Kelvarn.exe does not import $name from Drovik.dll"
  done
  while read -r name; do
    [[ -z $name ]] && continue
    grep -qxF "$name" <<< "$names" || fail "Kelvarn.exe imports $name from Drovik.dll, which the interface does not declare"
  done <<< "$imports"
  check_only_system_dlls "$exe"
fi

# The kit's tools use the library like the sensor but import only the functions they call.
for tool in Prfcheck.exe s7read.exe; do
  [[ -e $bin_dir/$tool ]] || continue
  check_format "$bin_dir/$tool" || continue
  imported_dlls "$bin_dir/$tool" | grep -qx 'drovik.dll' || fail "$tool does not import Drovik.dll"
  while read -r name; do
    [[ -z $name ]] && continue
    grep -qxF "$name" <<< "$names" || fail "$tool imports $name from Drovik.dll, which the interface does not declare"
  done < <(imports_from "$bin_dir/$tool" Drovik.dll)
  check_only_system_dlls "$bin_dir/$tool"
done

count=$(wc -w <<< "$names")
if ((failures > 0)); then
  echo "check_binaries: $failures failure(s)"
  exit 1
fi
echo "check_binaries: OK ($count Cli_ functions exported plainly and imported by name; only system DLLs besides Drovik.dll)"
