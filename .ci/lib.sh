# shellcheck shell=bash
# Sourced by the CI scripts that cross-build for Windows and run the result
# under Wine.
#
# need_windows_tools [WHAT:PACKAGE...]: installs the Debian packages that are
#   missing: cmake, g++, the mingw-w64 cross compiler, Wine, and those given;
#   WHAT is a command (missing when not on PATH) or an absolute path (missing
#   when it does not exist). Sets WINE.
# wine_find: sets WINE to the 64-bit loader (Debian installs it outside PATH),
#   or to the path it would have once wine64 is installed.
# wine_start: a Wine prefix of our own in build/wine-prefix, without debug
#   chatter and without the .NET and HTML engine installers (not needed, and
#   they would try to download), with a Wine server that stays up until
#   wine_stop. The first start of a new prefix takes several seconds, so it
#   happens here and not inside a test's time limit.
# wine_stop: stops that server (call it on exit; harmless when not started).

need_windows_tools() {
  wine_find
  local missing=() wanted what package
  for wanted in cmake:cmake g++:g++ x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix \
    "$WINE:wine64" "$@"; do
    what=${wanted%%:*}
    package=${wanted#*:}
    if [[ $what == /* ]]; then
      [ -e "$what" ] || missing+=("$package")
    else
      command -v "$what" >/dev/null 2>&1 || missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  wine_find
}

wine_find() {
  if command -v wine64 >/dev/null 2>&1; then
    WINE=$(command -v wine64)
  else
    WINE=/usr/lib/wine/wine64
  fi
}

wine_start() {
  wine_find
  export WINEPREFIX="$PWD/build/wine-prefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
  WINESERVER=$(command -v wineserver || echo "$(dirname "$WINE")/wineserver")
  # The Wine server normally stops three seconds after its last program ends;
  # a program that starts just then loses its connection and dies. So this
  # prefix's server is started persistent here and stopped at the end.
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -p
  # The background services that the first program of a session starts keep
  # its output open until the server stops, so they get a file, not our pipe.
  if ! "$WINE" wineboot -i >build/wine-boot.log 2>&1; then
    cat build/wine-boot.log
    return 1
  fi
}

wine_stop() {
  if [ -n "${WINESERVER:-}" ]; then "$WINESERVER" -k 2>/dev/null || true; fi
}
