#!/usr/bin/env bash
# Runs a Windows console program under 64-bit Wine, headless, for CMake's
# CROSSCOMPILING_EMULATOR (ctest and GoogleTest's test discovery).
#
#   wine-run.sh [--prefix DIR] [--path DIR]... [--] PROGRAM [ARGS...]
#
# --prefix  the Wine prefix to use; created on first use.
# --path    a folder to search for DLLs (added to WINEPATH); may repeat.
#
# The program's exit status is passed through; carriage returns are removed
# from its output, since test discovery parses it as lines. The output is
# handed on when the program has ended, not while it runs.
set -euo pipefail

prefix=""
dll_dirs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --path) dll_dirs+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [--prefix DIR] [--path DIR]... [--] PROGRAM [ARGS...]" >&2
  exit 2
fi

# Debian's wine64 package ships the loader outside PATH; the wine launcher
# script would only add a warning about the missing 32-bit Wine.
wine=""
for candidate in "${KOVA_WINE:-}" /usr/lib/wine/wine64 /usr/lib64/wine/wine64 \
                 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then
    wine="$candidate"
    break
  fi
done
if [ -z "$wine" ]; then
  echo "$0: no wine64 found; install Debian's wine64 package" >&2
  exit 127
fi
export WINELOADER="${WINELOADER:-$wine}"

if [ -n "$prefix" ]; then
  export WINEPREFIX="$prefix"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs when the prefix is created.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Console programs only: keep Wine from looking for an X display.
unset DISPLAY WAYLAND_DISPLAY

# Wine maps the root of the file system to drive Z:.
winepath=""
for dir in "${dll_dirs[@]}"; do
  winepath+="${winepath:+;}Z:${dir//\//\\}"
done
if [ -n "${WINEPATH:-}" ]; then
  winepath+="${winepath:+;}$WINEPATH"
fi
export WINEPATH="$winepath"

# Parallel test runs would otherwise race to create a missing prefix.
if [ -n "${WINEPREFIX:-}" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      server="$(dirname "$wine")/wineserver"
      [ -x "$server" ] && "$server" -w || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# Wine starts its services (services.exe, winedevice.exe...) from the first
# program that needs them, and they inherit that program's standard output
# and error. Through a pipe they would hold it open until the Wine server
# shuts down -- forever with a persistent one -- so whoever reads the pipe
# (ctest, test discovery) would wait for them. Files have no such reader.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
set +e
"$wine" "$@" >"$scratch/out" 2>"$scratch/err"
status=$?
set -e
tr -d '\r' <"$scratch/out"
tr -d '\r' <"$scratch/err" >&2
exit "$status"
