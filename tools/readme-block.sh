#!/usr/bin/env bash
# Prints the fenced code block of README.md that follows the HTML comment
# beginning "<!-- NAME", without its fences, so that CI runs and compiles
# what the README shows.
#
#   tools/readme-block.sh NAME [README]
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 NAME [README]" >&2; exit 2; }
readme=${2:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/README.md"}
awk -v marker="<!-- $1" '
    index($0, marker) == 1 { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { done = 1; exit }
    found == 2 { print }
    END { if (!done) { print "README block \"" substr(marker, 6) "\" not found" > "/dev/stderr"; exit 1 } }
' "$readme"
