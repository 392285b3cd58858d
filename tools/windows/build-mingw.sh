#!/usr/bin/env bash
# Cross-builds the library, its tests and the example for 64-bit Windows with
# MinGW-w64 and runs the tests under Wine. Installs what it needs with apt-get
# (run it as root on a fresh Debian machine), builds GoogleTest from Debian's
# googletest sources into build/mingw/deps, then configures, builds and tests
# with the "mingw" presets. The library needs no XML engine; the tests that
# compare the parser with libxml2 are left out here, as libxml2 is not built.
#
#   tools/windows/build-mingw.sh [--deps-only] [--no-tests] [--jobs N]
#
# Steps already done (packages present, dependencies installed) are skipped
# on later runs; remove build/mingw/deps to rebuild the dependencies.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
build_dir="$source_dir/build/mingw"
deps_dir="$build_dir/deps"
prefix="$deps_dir/install"
toolchain="$source_dir/cmake/mingw-w64-x86_64.cmake"

deps_only=0
run_tests=1
jobs="$(nproc 2>/dev/null || echo 4)"
while [ $# -gt 0 ]; do
  case "$1" in
    --deps-only) deps_only=1; shift ;;
    --no-tests) run_tests=0; shift ;;
    --jobs) jobs="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

step() { printf '\n== %s (%s)\n' "$*" "$(date -u +%H:%M:%S)"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# --- Packages -------------------------------------------------------------
# The "mingw" line of tools/debian-packages.txt (util-linux for flock in
# wine-run.sh), with CMake and make from the line of the ordinary build.
step "packages"
"$source_dir/tools/debian-packages.sh" install demo mingw

# --- Dependencies for MinGW ------------------------------------------------
dep_cmake() {
  local name="$1" src="$2"
  shift 2
  cmake -S "$src" -B "$deps_dir/build/$name" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKOVA_MINGW_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    "$@" >/dev/null
  cmake --build "$deps_dir/build/$name" -j "$jobs" >/dev/null
  cmake --install "$deps_dir/build/$name" >/dev/null
}

gtest_stamp="$prefix/.googletest-$(dpkg-query -W -f='${Version}' googletest)"
if [ ! -f "$gtest_stamp" ]; then
  step "building GoogleTest for MinGW"
  # Without pthreads: GoogleTest would build itself with GTEST_HAS_PTHREAD=1
  # (winpthreads is found) while its clients' headers assume Win32 threads,
  # and the two would disagree on the layout of its mutexes.
  dep_cmake googletest /usr/src/googletest \
    -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=ON
  touch "$gtest_stamp"
fi

[ $deps_only -eq 1 ] && exit 0

# --- The project ------------------------------------------------------------
cd "$source_dir"
step "configuring"
cmake --preset mingw
step "building"
cmake --build --preset mingw -j "$jobs"
[ $run_tests -eq 1 ] || exit 0

step "running the tests under Wine"
# One Wine server for the whole run instead of one per test program; it is
# stopped again however the tests end.
export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$here/wine-run.sh" --prefix "$WINEPREFIX" -- cmd /c exit 0 >/dev/null 2>&1 || true
fi
wineserver_bin=/usr/lib/wine/wineserver
[ -x "$wineserver_bin" ] || wineserver_bin="$(command -v wineserver || true)"
if [ -n "$wineserver_bin" ]; then
  "$wineserver_bin" -w || true  # a server left from the build's test discovery
  if "$wineserver_bin" -p; then
    trap '"$wineserver_bin" -k 2>/dev/null || true' EXIT
  fi
fi
# Wine itself now and then fails to start a program under a parallel load
# (no output, a failed status in a fraction of a second): such a test gets a
# second and third start. A real failure fails all three.
ctest --preset mingw -j "$jobs" --repeat until-pass:3
step "done"
