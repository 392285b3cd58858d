#!/usr/bin/env bash
# Installs a configured and built tree into a temporary prefix, then checks
# the installed package the way a client meets it: the installed headers
# stand alone, the CMake package builds and runs the consumer project, the
# pkg-config file links it too, and the installed hxmxml reads its output.
#
# Usage: tests/consumer/run.sh BUILD_DIR
set -euo pipefail

if [[ $# -ne 1 || ! -f "$1/CMakeCache.txt" ]]; then
  echo "usage: $0 BUILD_DIR (a configured and built tree)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
generator=$(cache_value CMAKE_GENERATOR)
build_type=$(cache_value CMAKE_BUILD_TYPE)
cxx=$(cache_value CMAKE_CXX_COMPILER)
cxx_flags=$(cache_value CMAKE_CXX_FLAGS)

echo "== install into a temporary prefix"
cmake --install "$build" --prefix "$prefix" ${build_type:+--config "$build_type"} >/dev/null
include="$prefix/include/KOVAHxmXML"

echo "== installed headers"
if find "$include" -mindepth 1 -type d | grep -q .; then
  echo "error: the include folder must be flat (no internal folders)" >&2
  exit 1
fi
if grep -l 'libxml' "$include"/*.h; then
  echo "error: an installed header names the XML engine" >&2
  exit 1
fi
echo "== installed libraries"
# The libraries parse XML themselves: no XML engine may be among what they load.
if command -v readelf >/dev/null; then
  for lib in $(find "$prefix" -name 'libKOVA*.so*' -type f); do
    if readelf -d "$lib" | grep NEEDED | grep -Ei 'xml2|expat|xerces|pugixml|tinyxml'; then
      echo "error: $(basename "$lib") links an XML engine" >&2
      exit 1
    fi
  done
else
  echo "(readelf is not installed; skipped)"
fi
for header in "$include"/*.h; do
  # Each public header compiles on its own, with nothing but the prefix.
  echo "#include \"$(basename "$header")\"" |
    "$cxx" $cxx_flags -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$include" -x c++ - ||
    { echo "error: $(basename "$header") does not stand alone" >&2; exit 1; }
done

echo "== the CMake package: build and run the consumer"
ctest --build-and-test "$here" "$work/consumer" \
  --build-generator "$generator" \
  --build-options "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_BUILD_TYPE=${build_type:-Release}" \
    "-DCMAKE_CXX_COMPILER=$cxx" "-DCMAKE_CXX_FLAGS=$cxx_flags" \
  --test-command ctest --output-on-failure

echo "== the pkg-config file"
pc=$(find "$prefix" -name kovahxmxml.pc)
[[ -n "$pc" ]] || { echo "error: no kovahxmxml.pc installed" >&2; exit 1; }
output="$work/consumer/consumer-output.xml"
if command -v pkg-config >/dev/null; then
  export PKG_CONFIG_PATH="$(dirname "$pc")"
  libdir=$(pkg-config --variable=libdir kovahxmxml)
  # shellcheck disable=SC2046 # the flags are meant to split
  "$cxx" $cxx_flags -std=c++17 "$here/main.cpp" -o "$work/consumer-pc" \
    $(pkg-config --cflags --libs kovahxmxml) -Wl,-rpath,"$libdir"
  output="$work/pc-output.xml"
  "$work/consumer-pc" "$output"
else
  echo "(pkg-config is not installed; skipped)"
fi

echo "== the installed hxmxml on the consumer's document"
hxmxml="$prefix/bin/hxmxml"
if [[ -x "$hxmxml" ]]; then
  "$hxmxml" check "$output"
  "$hxmxml" header "$output" | grep -q '^ProductName *: Gearbox$' ||
    { echo "error: hxmxml header does not show the product written" >&2; exit 1; }
  "$hxmxml" tree --depth 1 "$output" | grep -q '^  Bolt Name="M8 x 40"$' ||
    { echo "error: hxmxml tree does not show the record written" >&2; exit 1; }
  ls "$prefix"/share/man/man1/hxmxml.1* >/dev/null 2>&1 ||
    { echo "error: the manual page of hxmxml is not installed" >&2; exit 1; }
else
  echo "(hxmxml was not built; skipped)"
fi
# The Debian packages' own files come with the packages, not with a plain
# install.
if [[ -e "$prefix/share/doc" || -e "$prefix/share/lintian" ]]; then
  echo "error: a plain install holds the Debian packages' doc or lintian files" >&2
  exit 1
fi
echo "== consumer checks passed"
