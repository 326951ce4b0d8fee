#!/usr/bin/env bash
# Runs the Windows sensor under Wine through the start-up paths that depend on the Windows
# platform layer: the current directory as Wine gives it (a Linux directory below Z:), the
# file-exists test (a directory does not count), the path file C:\Prtg_Path.Txt on drive C of the
# prefix, and standard output in binary mode (every line break CR LF, nothing translated).
# Each run must end with exit code 0 and write the expected setup error.
#
# Needs the environment of wine_env.sh (KELVARN_SENSOR_CMD, KELVARN_PATH_FILE_HOST).
set -uo pipefail

: "${KELVARN_SENSOR_CMD:?source wine_env.sh first}"
: "${KELVARN_PATH_FILE_HOST:?source wine_env.sh first}"

work=$(mktemp -d)
trap 'rm -rf "$work"; rm -f "$KELVARN_PATH_FILE_HOST"' EXIT
failures=0

# The Windows name of a Linux path under Wine: drive Z is the Linux root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# check NAME DIR EXPECTED ARGS...: runs the sensor in DIR and checks exit code, text and breaks.
check() {
  local name=$1 dir=$2 expected=$3
  shift 3
  local out=$work/$name.out code
  (cd "$dir" && $KELVARN_SENSOR_CMD "$@" > "$out" 2> "$work/$name.err")
  code=$?
  local problems=()
  ((code == 0)) || problems+=("exit code $code, expected 0")
  grep -qF -- "$expected" "$out" || problems+=("no text: $expected")
  [[ -s $out ]] || problems+=("nothing on standard output")
  # Every LF must follow a CR; the document's last byte is the LF of its last line.
  if [[ $(tr -d '\r' < "$out" | wc -c) -ne $(($(wc -c < "$out") - $(grep -c '' "$out"))) ]]; then
    problems+=("a line break is not CR LF")
  fi
  [[ $(tail -c 2 "$out" | od -An -tx1 | tr -d ' \n') == 0d0a ]] || problems+=("does not end in CR LF")
  if ((${#problems[@]} > 0)); then
    echo "FAIL $name: $(IFS=";"; echo "${problems[*]}")"
    echo "  stdout:"
    od -c "$out" | head -n 12 | sed 's/^/    /'
    sed 's/^/  stderr: /' "$work/$name.err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# An installation in the current directory (an empty dialect record means the XML document),
# but no profile: error 1006 names the profile below the current directory, as Wine names it.
mkdir -p "$work/installed"
: > "$work/installed/Kelvarn.Dialect"
check profile-missing "$work/installed" \
  "Error 1006: Profile $(windows_path "$work/installed")\\Plant1.Prf missing..." Plant1.Prf Scan=All

# A directory with the profile's name is no profile.
mkdir -p "$work/installed/Dir.Prf"
check profile-is-directory "$work/installed" \
  "Error 1006: Profile $(windows_path "$work/installed")\\Dir.Prf missing..." Dir.Prf Scan=All

# No installation here and no path file on drive C.
mkdir -p "$work/elsewhere"
rm -f "$KELVARN_PATH_FILE_HOST"
check no-path-file "$work/elsewhere" 'Error 1002: File "C:\Prtg_Path.Txt" not found' Plant1.Prf

# The path file on drive C (CR LF lines) names an install root whose "Custom Sensors\ExeXml"
# holds an installation: the profile is looked for there.
sensor_dir="$work/root/Custom Sensors/ExeXml"
mkdir -p "$sensor_dir"
: > "$sensor_dir/Kelvarn.Dialect"
printf 'C:\\\r\n%s\r\n' "$(windows_path "$work/root")" > "$KELVARN_PATH_FILE_HOST"
check path-file "$work/elsewhere" \
  "Error 1006: Profile $(windows_path "$sensor_dir")\\Plant1.Prf missing..." Plant1.Prf

# An install root without a drive colon.
printf '\\\\server\\share\n' > "$KELVARN_PATH_FILE_HOST"
check root-without-colon "$work/elsewhere" 'Error 1003: Invalid Path within Prtg_Path.Txt found' Plant1.Prf

if ((failures > 0)); then
  echo "wine_startup_check: $failures failure(s)"
  exit 1
fi
echo "wine_startup_check: OK"
