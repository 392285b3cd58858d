#!/usr/bin/env bash
# Builds the Debian packages (the "packages" preset), installs them on this
# machine, builds and runs the consumer project against them as a client of
# the system's package finds it, runs the README's pkg-config route for a
# system prefix and the installed hxmxml, then removes the packages again
# and checks that nothing of them is left. Needs root and apt-get (CI).
#
# Usage: tests/consumer/deb.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
for package in libkovahxmxml1 libkovahxmxml-dev; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "error: $package is already installed; this check would replace and remove it" >&2
    exit 1
  fi
done

echo "== building the packages"
cmake --workflow --preset packages >/dev/null
runtime=$(ls build/packages/libkovahxmxml1_*.deb)
development=$(ls build/packages/libkovahxmxml-dev_*.deb)

work=$(mktemp -d)
remove() {
  apt-get remove -y -qq --purge libkovahxmxml-dev libkovahxmxml1 >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap remove EXIT

echo "== installing $(basename "$runtime") and $(basename "$development")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$runtime" "./$development" >/dev/null

echo "== the consumer against the installed packages"
ctest --build-and-test tests/consumer "$work/consumer" \
  --build-generator "Unix Makefiles" --build-options -DCMAKE_BUILD_TYPE=Release \
  --test-command ctest --output-on-failure
hxmxml check "$work/consumer/consumer-output.xml"

tests/consumer/readme.sh --system

echo "== removing the packages"
apt-get remove -y -qq --purge libkovahxmxml-dev libkovahxmxml1 >/dev/null
for left in /usr/include/KOVAHxmXML /usr/bin/hxmxml; do
  [[ ! -e "$left" ]] || { echo "error: $left is left after removing the packages" >&2; exit 1; }
done
if ldconfig -p | grep -q 'libKOVA'; then
  echo "error: the dynamic loader still knows the libraries after removing the packages" >&2
  exit 1
fi
echo "== the Debian packages install, serve a client and remove cleanly"
