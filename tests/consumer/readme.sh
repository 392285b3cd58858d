#!/usr/bin/env bash
# Runs the README's pkg-config commands as they are written, on the README's
# getting-started program, against a built tree installed into a temporary
# prefix that stands for the README's /opt/kova. With --system, against the
# package installed on the machine (the Debian packages): the same commands
# without PKG_CONFIG_PATH and without the run path, which a system prefix
# does not need once ldconfig has run.
#
# Usage: tests/consumer/readme.sh BUILD_DIR
#        tests/consumer/readme.sh --system
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/tools/readme-block.sh" getting-started.cpp >"$work/main.cpp"
"$root/tools/readme-block.sh" pkg-config >"$work/commands.sh"
if [[ "${1:-}" == "--system" ]]; then
  # The README's lines for a folder of one's own, less what a system prefix
  # makes needless.
  sed -i -e '/^export PKG_CONFIG_PATH=/d' -e 's/ \\$//' -e '/^ *-Wl,-rpath,/d' "$work/commands.sh"
elif [[ $# -eq 1 && -f "$1/CMakeCache.txt" ]]; then
  prefix="$work/opt/kova"
  cmake --install "$1" --prefix "$prefix" >/dev/null
  sed -i "s#/opt/kova#$prefix#g" "$work/commands.sh"
else
  echo "usage: $0 BUILD_DIR | --system" >&2
  exit 2
fi

echo "== the README's pkg-config commands${1:+ ($1)}"
sed 's/^/  /' "$work/commands.sh"
output=$(cd "$work" && bash -euo pipefail commands.sh)
echo "$output"
[[ "$output" == "M8 x 40, 40 mm, A2-70" ]] ||
  { echo "error: the getting-started program printed something else" >&2; exit 1; }
[[ -f "$work/fasteners.xml" ]] || { echo "error: fasteners.xml was not written" >&2; exit 1; }
echo "== the README's commands work as written"
