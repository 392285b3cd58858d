#!/usr/bin/env bash
# Runs the assembly benchmark: installs the peer engines and the plotting
# library when missing (the "bench" line of tools/debian-packages.txt; needs
# root or sudo), builds and runs the harness through the "bench" workflow
# preset, then draws the plot of its table.
#
#   bench/run.sh                 results in build/bench/results/ only
#   bench/run.sh --update-docs   the same, then copied over the published
#                                docs/benchmark-results.md, .csv and
#                                docs/benchmark.png
#
# A peer that cannot be installed is built without and reported as missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
publish=0
for argument in "$@"; do
  case "$argument" in
    --update-docs) publish=1 ;;
    -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "unknown option: $argument (see --help)" >&2; exit 2 ;;
  esac
done

if command -v apt-get >/dev/null && command -v dpkg-query >/dev/null; then
  if ! "$root/tools/debian-packages.sh" install test bench; then
    echo "could not install every package; whatever is missing is reported as missing" >&2
  fi
fi

cd "$root"
cmake --workflow --preset bench

out="$root/build/bench/bench/peers"
results="$root/build/bench/results"
mkdir -p "$results"
cp "$out/benchmark-results.md" "$out/benchmark-results.csv" "$results/"
# Debian's interpreter, which has Debian's matplotlib, whatever python3 is first on PATH.
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3
"$python" "$root/tools/plot_benchmark.py" "$results/benchmark-results.csv" "$results/benchmark.png"
echo "results: $results"
if ((publish)); then
  cp "$results/benchmark-results.md" "$results/benchmark-results.csv" "$results/benchmark.png" "$root/docs/"
  echo "docs/benchmark-results.md, .csv and docs/benchmark.png updated"
fi
