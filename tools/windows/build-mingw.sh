#!/usr/bin/env bash
# Cross-builds the library, its tests and the example for 64-bit Windows with
# MinGW-w64 and runs the tests under Wine. Installs what it needs with apt-get
# (run it as root on a fresh Debian machine), builds libxml2 from Debian's
# source package and GoogleTest from Debian's googletest sources into
# build/mingw/deps, then configures, builds and tests with the "mingw" presets.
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
packages=(g++-mingw-w64-x86-64-posix wine64 wine cmake make googletest
          dpkg-dev xz-utils util-linux)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
apt_updated=0
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  apt_updated=1
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- libxml2 sources --------------------------------------------------------
# apt-get source needs a deb-src entry; add one for the machine's own release
# and mirror(s) when none is configured.
add_deb_src() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  if [ -z "$codename" ]; then
    echo "cannot tell the Debian release from /etc/os-release" >&2
    exit 1
  fi
  local out=/etc/apt/sources.list.d/kova-deb-src.sources
  local f
  {
    # deb822 files: repeat each stanza of this release as deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk -v rel="$codename" '
        BEGIN { RS = ""; ORS = "\n\n" }
        {
          n = split($0, lines, "\n"); types = ""; suites = ""
          for (i = 1; i <= n; i++) {
            if (lines[i] ~ /^Types:/) types = lines[i]
            if (lines[i] ~ /^Suites:/) suites = lines[i]
          }
          if (types !~ /[ \t]deb([ \t]|$)/) next
          m = split(suites, words, /[ \t]+/); ours = 0
          for (i = 2; i <= m; i++)
            if (words[i] == rel || index(words[i], rel "-") == 1) ours = 1
          if (!ours) next
          out = ""
          for (i = 1; i <= n; i++) {
            line = lines[i]
            if (line ~ /^Types:/) line = "Types: deb-src"
            if (line ~ /^#/) continue
            out = out line "\n"
          }
          printf "%s\n", out
        }' "$f"
    done
    # One-line files: turn this release'\''s deb lines into deb-src stanzas.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk -v rel="$codename" '
        $1 == "deb" {
          i = 2; opts = ""
          if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
          if ($(i + 1) != rel && index($(i + 1), rel "-") != 1) next
          comps = ""
          for (j = i + 2; j <= NF; j++) comps = comps " " $j
          printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n", $i, $(i + 1), comps
          if (opts ~ /signed-by=/) {
            s = opts; sub(/.*signed-by=/, "", s); sub(/[] ].*/, "", s)
            printf "Signed-By: %s\n", s
          }
          printf "\n"
        }' "$f"
    done
  } > "$deps_dir/deb-src.sources"
  if ! grep -q '^Types: deb-src' "$deps_dir/deb-src.sources"; then
    echo "found no Debian $codename entry in /etc/apt to mirror as deb-src" >&2
    exit 1
  fi
  as_root cp "$deps_dir/deb-src.sources" "$out"
  echo "added $out"
}

mkdir -p "$deps_dir/src"
libxml2_src="$(find "$deps_dir/src" -maxdepth 1 -type d -name 'libxml2-*' | sort | tail -n 1)"
if [ -z "$libxml2_src" ]; then
  # (Read whole: grep -q closing the pipe early would fail it under pipefail.)
  known_sources="$(apt-cache showsrc libxml2 2>/dev/null || true)"
  if ! grep -q '^Package: libxml2' <<<"$known_sources"; then
    step "adding a deb-src entry"
    add_deb_src
    as_root apt-get update -qq
  elif [ $apt_updated -eq 0 ]; then
    as_root apt-get update -qq
  fi
  step "fetching libxml2 sources"
  (cd "$deps_dir/src" && apt-get source -qq libxml2 2>&1 | grep -vE '^(W: Download is performed unsandboxed|dpkg-source: info:)' || true)
  libxml2_src="$(find "$deps_dir/src" -maxdepth 1 -type d -name 'libxml2-*' | sort | tail -n 1)"
  if [ -z "$libxml2_src" ] || [ ! -f "$libxml2_src/CMakeLists.txt" ]; then
    echo "apt-get source libxml2 gave no CMake-buildable tree in $deps_dir/src" >&2
    exit 1
  fi
fi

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

libxml2_stamp="$prefix/.libxml2-$(basename "$libxml2_src")"
if [ ! -f "$libxml2_stamp" ]; then
  step "building $(basename "$libxml2_src") for MinGW"
  # A DLL: its headers then need no LIBXML_STATIC in every client. Only the
  # engine itself; the encodings without iconv are UTF-8, UTF-16, Latin-1
  # and ASCII, which is all XML requires.
  dep_cmake libxml2 "$libxml2_src" \
    -DBUILD_SHARED_LIBS=ON \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
    -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_LZMA=OFF \
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF
  touch "$libxml2_stamp"
fi

gtest_stamp="$prefix/.googletest-$(dpkg-query -W -f='${Version}' googletest)"
if [ ! -f "$gtest_stamp" ]; then
  step "building GoogleTest for MinGW"
  # Without pthreads: GoogleTest would build itself with GTEST_HAS_PTHREAD=1
  # (winpthreads is found) while its clients' headers assume Win32 threads,
  # and the two would disagree on the layout of its mutexes.
  dep_cmake googletest /usr/src/googletest \
    -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=ON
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
