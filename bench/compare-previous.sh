#!/usr/bin/env bash
# Times the DOM builder's parse of a generated file with this checkout's
# library and with the library at an earlier commit, in one run on the same
# generated files: by default a file of many attributes on one element
# (<r a0="0" a1="1" .../>), with --shape parts the assembly document of the
# parser benchmark (N parts, each an element of five attributes and three
# children). Each figure
# is a fresh process that parses the file once, the two libraries taking
# turns, so that a noisy machine slows both alike; the table gives medians,
# min and max, and the earlier time over ours.
#
#   bench/compare-previous.sh COMMIT [--runs R] [--both N,N] [--ours N,N]
#                             [--shape attributes|parts]
#
# --both: sizes timed with both libraries (default 100000); --ours: sizes
# timed with this checkout's only (default 1000,10000,1000000), for sizes
# where the earlier library would take too long. The earlier commit is
# checked out in a temporary work tree, removed on exit; nothing in this
# checkout changes. Builds go to $KOVA_COMPARE_DIR (default
# build/compare), with $JOBS jobs (default 6).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage() {
  echo "usage: $0 COMMIT [--runs R] [--both N,N] [--ours N,N] [--shape attributes|parts]" >&2
  exit 2
}
[[ $# -ge 1 ]] || usage
commit="$1"
shift
runs=5
both=100000
ours=1000,10000,1000000
shape=attributes
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --both) both="$2"; shift 2 ;;
    --ours) ours="$2"; shift 2 ;;
    --shape) shape="$2"; shift 2 ;;
    *) usage ;;
  esac
done
[[ $shape == attributes || $shape == parts ]] || usage
jobs="${JOBS:-6}"
work="${KOVA_COMPARE_DIR:-$root/build/compare}"
cxx="${CXX:-c++}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"

revision="$(git -C "$root" rev-parse --verify "$commit^{commit}")"
previous_src="$(mktemp -d -t kova-previous.XXXXXX)"
cleanup() {
  git -C "$root" worktree remove --force "$previous_src" >/dev/null 2>&1 || rm -rf "$previous_src"
  git -C "$root" worktree prune
}
trap cleanup EXIT
rmdir "$previous_src"
git -C "$root" worktree add --detach --quiet "$previous_src" "$revision"

# Only the platform library: the builder lives there.
build_platform() {
  local src="$1" out="$2"
  cmake -S "$src" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVA_BUILD_TESTS=OFF \
    -DKOVA_BUILD_EXAMPLES=OFF -DKOVA_BUILD_TOOLS=OFF -DKOVA_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$out" -j"$jobs" --target KOVAPlatform >/dev/null
}
echo "building this checkout and ${revision:0:12}"
build_platform "$root" "$work/current"
# Its sources are checked out afresh each time, at a new place: its build
# starts afresh too.
rm -rf "$work/previous"
build_platform "$previous_src" "$work/previous"

# The driver uses only what both libraries have: the builder's parse of a
# file and the root's attribute or child count, which shows both read it
# whole.
cat >"$work/driver.cpp" <<'EOF'
#include "QELIDOMDocument.h"
#include "QELIDOMNodeList.h"
#include "QELXMLDOMService.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "generate") {
        const long items = std::atol(argv[2]);
        std::ofstream out(argv[3], std::ios::binary);
        out << "<r";
        for (long i = 0; i < items; ++i) out << " a" << i << "=\"" << i << '"';
        out << "/>\n";
        return out ? 0 : 1;
    }
    if (argc == 4 && mode == "generate-parts") {
        // The document of bench/XmlParserBenchmark.cpp.
        const long items = std::atol(argv[2]);
        std::ofstream out(argv[3], std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Assembly name=\"generated\">\n";
        for (long i = 0; i < items; ++i) {
            out << "  <Part id=\"P" << i << "\" name=\"Bracket-" << i
                << "\" material=\"S235\" rev=\"C\" kind=\"1\">\n    <Mass unit=\"kg\">" << i % 97
                << ".125</Mass>\n    <Position>" << i % 1000 << ".5 -12.25 " << i % 37
                << ".0</Position>\n    <Note>Bracket &amp; holder " << i << "</Note>\n  </Part>\n";
        }
        out << "</Assembly>\n";
        return out ? 0 : 1;
    }
    const bool children = mode == "parse-children";
    if (argc != 4 || (mode != "parse" && !children)) {
        std::fprintf(stderr, "usage: driver generate[-parts] N FILE | driver parse[-children] FILE N\n");
        return 2;
    }
    QELIXMLDOMDocumentBuilder_var builder;
    CreateQELIXMLDOMDocumentBuilder(CLSID_XML4C_DOM, builder);
    const auto start = std::chrono::steady_clock::now();
    unsigned int count = 0;
    {
        QELIDOMDocument_var document;
        if (builder->parse(QELUnicodeString(argv[2]), document, QELListValQELUnicodeString(),
                           QELListValQELUnicodeString(), QELISAXEntityResolver_var(),
                           QELISAXErrorHandler_var()) < 0)
            return 1;
        QELIDOMElement_var root;
        if (document->getDocumentElement(root) < 0) return 1;
        if (children) {
            QELIDOMNodeList_var nodes;
            if (root->getChildNodes(nodes) < 0 || nodes->getLength(count) < 0) return 1;
        } else {
            QELIDOMNamedNodeMap_var attributes;
            if (root->getAttributes(attributes) < 0 || attributes->getLength(count) < 0) return 1;
        }
    }  // the document is freed here, inside the timing
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (count != std::strtoul(argv[3], nullptr, 10)) return 1;
    std::printf("%.6f\n", seconds);
    return 0;
}
EOF
compile_driver() {
  local src="$1" out="$2"
  "$cxx" -std=c++17 -O2 -Wall -Wextra -Werror -I"$src/platform" "$work/driver.cpp" -o "$out/driver" \
    -L"$out/platform" -lKOVAPlatform -Wl,-rpath,"$out/platform"
}
compile_driver "$root" "$work/current"
compile_driver "$previous_src" "$work/previous"

# Median, min and max of the numbers on stdin, one a line.
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f %.4f %.4f\n", m, v[1], v[NR] }'; }

# A parts document's root holds its parts and the line breaks between them.
generate=generate
parse=parse
label=attributes
if [[ $shape == parts ]]; then
  generate=generate-parts
  parse=parse-children
  label=parts
fi
expected() { if [[ $shape == parts ]]; then echo $((2 * $1 + 1)); else echo "$1"; fi; }

time_one() {
  local which="$1" file="$2" n="$3"
  "$work/$which/driver" "$parse" "$file" "$(expected "$n")" ||
    { echo "the $which library failed on $file" >&2; exit 1; }
}

printf '\n%-10s %8s  %-32s %-32s %s\n' "$label" MB "${revision:0:12}: median (min-max) s" \
  "this checkout: median (min-max) s" "earlier / ours"
for n in ${both//,/ } ${ours//,/ }; do
  file="$work/$label-$n.xml"
  "$work/current/driver" "$generate" "$n" "$file"
  mb="$(awk -v b="$(wc -c <"$file")" 'BEGIN { printf "%.2f", b / 1e6 }')"
  with_previous=0
  [[ ",$both," == *",$n,"* ]] && with_previous=1
  : >"$work/previous.times"
  : >"$work/current.times"
  for ((run = 0; run < runs; ++run)); do
    # Alternating which goes first keeps either from always running on a
    # machine the other has just warmed or loaded.
    if ((with_previous && run % 2 == 0)); then time_one previous "$file" "$n" >>"$work/previous.times"; fi
    time_one current "$file" "$n" >>"$work/current.times"
    if ((with_previous && run % 2 == 1)); then time_one previous "$file" "$n" >>"$work/previous.times"; fi
  done
  read -r cm cmin cmax < <(stats <"$work/current.times")
  if ((with_previous)); then
    read -r pm pmin pmax < <(stats <"$work/previous.times")
    ratio="$(awk -v a="$pm" -v b="$cm" 'BEGIN { printf "%.1f", a / b }')"
    printf '%-10s %8s  %-32s %-32s %s\n' "$n" "$mb" "$pm ($pmin-$pmax)" "$cm ($cmin-$cmax)" "$ratio"
  else
    printf '%-10s %8s  %-32s %-32s\n' "$n" "$mb" "-" "$cm ($cmin-$cmax)"
  fi
  rm -f "$file"
done
