#!/usr/bin/env bash
# Profiles the library's READ and WRITE of the assembly workload under
# callgrind, 10,000 parts by default, and prints the costliest functions,
# inclusive and self. Needs valgrind and a build of the bench preset
# (cmake --workflow --preset bench, or bench/run.sh).
#
#   bench/profile.sh [parts] [output folder]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
parts="${1:-10000}"
out="${2:-$root/build/bench/profile}"
harness="$root/build/bench/bench/peers/assembly_bench"
[[ -x "$harness" ]] || { echo "no $harness: build the bench preset first" >&2; exit 1; }
mkdir -p "$out"

for op in read write; do
  # Only the engine's own Read or Write counts: the harness's reference
  # document and checks stay out of the profile.
  if [[ $op == read ]]; then toggle='assembly::(anonymous namespace)::Read*'; else toggle='assembly::(anonymous namespace)::Write*'; fi
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.$op.out" --toggle-collect="$toggle" \
    "$harness" --engines KOVAHxmXML --sizes "$parts" --runs 1 --large-runs 1 --once --second-limit 0 --ops "$op" \
    --dir "$out/documents" >/dev/null 2>&1
  echo "==== $op, $parts parts: inclusive"
  callgrind_annotate --inclusive=yes "$out/callgrind.$op.out" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n '3,40p' | cut -c1-200
  echo "==== $op, $parts parts: self"
  callgrind_annotate "$out/callgrind.$op.out" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n '3,30p' | cut -c1-200
done
rm -rf "$out/documents"
