#!/usr/bin/env bash
# Runs the assembly benchmark: installs the peer engines and the plotting
# library when missing (Debian packages; needs root or sudo), builds and runs
# the harness through the "bench" workflow preset, then copies its table into
# docs/ and draws docs/benchmark.png.
#
#   bench/run.sh            install what is missing, run, update docs/
#   bench/run.sh --no-docs  run only; the table stays in build/bench
#
# A peer that cannot be installed is built without and reported as missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
publish=1
[[ "${1:-}" == "--no-docs" ]] && publish=0

packages=(libbenchmark-dev libpugixml-dev libtinyxml2-dev libxerces-c-dev libexpat1-dev python3-matplotlib)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})) && command -v apt-get >/dev/null; then
  sudo=""
  [[ "$(id -u)" -ne 0 ]] && command -v sudo >/dev/null && sudo="sudo"
  echo "installing: ${missing[*]}"
  if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq "${missing[@]}"; }; then
    echo "could not install every package; whatever is missing is reported as missing" >&2
  fi
fi

cd "$root"
cmake --workflow --preset bench

out="$root/build/bench/bench/peers"
if ((publish)); then
  cp "$out/benchmark-results.md" "$out/benchmark-results.csv" "$root/docs/"
  # Debian's interpreter, which has Debian's matplotlib, whatever python3 is first on PATH.
  python=/usr/bin/python3
  [[ -x "$python" ]] || python=python3
  "$python" "$root/tools/plot_benchmark.py" "$root/docs/benchmark-results.csv" "$root/docs/benchmark.png"
fi
