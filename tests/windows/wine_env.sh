# Prepares the Wine prefix that runs the 32-bit Windows build, and exports what the end-to-end
# suite reads. Source it; do not run it:
#
#   source tests/windows/wine_env.sh BUILD_DIR
#
# BUILD_DIR is the cross build (holding bin/Kelvarn.exe, bin/Prfcheck.exe, bin/s7read.exe and
# bin/Drovik.dll).
# KELVARN_WINE_ARCH names the prefix's kind: win32 (default; the 32-bit product build under 32-bit Wine) or win64
# (a 64-bit build under 64-bit Wine, for machines that cannot execute 32-bit code). The prefix lives in
# BUILD_DIR/wineprefix and is created once (wineboot -i, headless, no Mono or Gecko download);
# later calls reuse it. A persistent wineserver is started so that each sensor run does not pay
# for the server's start; stop it with kelvarn_wine_stop when done.
#
# Exported:
#   WINEPREFIX, WINEARCH, WINEDEBUG, WINEDLLOVERRIDES   the Wine set-up
#   KELVARN_SENSOR_CMD    command prefix that starts the sensor: "wine BUILD_DIR/bin/Kelvarn.exe"
#   KELVARN_PRFCHECK_CMD  the same for the profile checker: "wine BUILD_DIR/bin/Prfcheck.exe"
#   KELVARN_S7READ_CMD    the same for the probe: "wine BUILD_DIR/bin/s7read.exe"
#   KELVARN_TARGET        "windows": paths use backslashes, Linux directories appear below Z:
#   KELVARN_PATH_FILE_HOST   where C:\Prtg_Path.Txt of the prefix lies on the Linux side

kelvarn_wine_setup() {
  local build_dir=$1
  if [[ -z $build_dir || ! -d $build_dir ]]; then
    echo "wine_env.sh: build directory '$build_dir' does not exist" >&2
    return 2
  fi
  build_dir=$(cd "$build_dir" && pwd)
  local arch=${KELVARN_WINE_ARCH:-win32} wine_cmd
  case $arch in
    win32) wine_cmd=wine ;;
    win64) wine_cmd=/usr/lib/wine/wine64 ;;
    *)
      echo "wine_env.sh: KELVARN_WINE_ARCH must be win32 or win64, not '$arch'" >&2
      return 2
      ;;
  esac
  if ! command -v "$wine_cmd" > /dev/null || ! command -v wineserver > /dev/null; then
    echo "wine_env.sh: $wine_cmd not found (Debian packages wine and wine32 of architecture i386, or wine64)" >&2
    return 2
  fi

  export WINEPREFIX=$build_dir/wineprefix
  export WINEARCH=$arch
  export WINEDEBUG=-all
  # An empty override disables the .NET and HTML engines, whose installers would open dialogs.
  export WINEDLLOVERRIDES="mscoree,mshtml="

  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "wine_env.sh: creating the Wine prefix $WINEPREFIX" >&2
    if ! "$wine_cmd" wineboot -i > "$build_dir/wineboot.log" 2>&1 || ! wineserver -w; then
      echo "wine_env.sh: wineboot failed; see $build_dir/wineboot.log" >&2
      return 1
    fi
  fi
  # The suite maps its Linux temporary directories to Z:, Wine's drive for "/".
  if [[ "$(readlink "$WINEPREFIX/dosdevices/z:")" != / ]]; then
    echo "wine_env.sh: drive Z: of $WINEPREFIX does not map to /" >&2
    return 1
  fi

  export KELVARN_PATH_FILE_HOST=$WINEPREFIX/drive_c/Prtg_Path.Txt
  # A path file left by an earlier run would change where the sensor looks for its directory.
  rm -f "$KELVARN_PATH_FILE_HOST"

  export KELVARN_SENSOR_CMD="$wine_cmd $build_dir/bin/Kelvarn.exe"
  export KELVARN_PRFCHECK_CMD="$wine_cmd $build_dir/bin/Prfcheck.exe"
  export KELVARN_S7READ_CMD="$wine_cmd $build_dir/bin/s7read.exe"
  export KELVARN_TARGET=windows

  wineserver -p
  # The first Wine process of a session also starts the prefix's services (services.exe,
  # winedevice.exe), which live as long as the server and inherit that process's standard
  # handles. Start them here, detached, so that they never hold open the pipe of a sensor run
  # whose output a test reads to its end.
  "$wine_cmd" cmd /c exit < /dev/null > /dev/null 2>&1
}

kelvarn_wine_stop() {
  [[ -n ${WINEPREFIX:-} ]] && wineserver -k 2> /dev/null
  return 0
}

kelvarn_wine_setup "$@"
