#!/usr/bin/env bash
# Builds the Debian packages (the "packages" preset) and checks them with
# lintian (no error, no warning), installs them on this machine, builds and
# runs the consumer project against them as a client of the system's
# package finds it, runs the README's pkg-config route for a system prefix,
# the installed hxmxml and its manual page, then removes the packages again
# and checks that nothing of them is left. Needs root, apt-get and lintian
# (CI; lintian is on the "packages" line of tools/debian-packages.txt).
#
# Usage: tests/consumer/deb.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
packages=(libkovahxmxml1 libkovahxmxml-dev kovahxmxml-tools)
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "error: $package is already installed; this check would replace and remove it" >&2
    exit 1
  fi
done

command -v lintian >/dev/null ||
  { echo "error: lintian is not installed (tools/debian-packages.sh install packages)" >&2; exit 1; }

echo "== building the packages"
cmake --workflow --preset packages >/dev/null
files=()
for package in "${packages[@]}"; do
  files+=("./$(ls build/packages/"${package}"_*.deb)")
done

echo "== lintian"
allow_root=()
[[ "$(id -u)" -ne 0 ]] || allow_root=(--allow-root)
lintian "${allow_root[@]}" --fail-on error,warning "${files[@]}"

work=$(mktemp -d)
remove() {
  apt-get remove -y -qq --purge "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap remove EXIT

# What the packages hold, and which of their folders are there before them
# (shared ones such as /usr/share/man/man1 stay afterwards).
for file in "${files[@]}"; do
  dpkg-deb --fsys-tarfile "$file" | tar -t | sed -e 's#^\./#/#' -e 's#/$##' | grep -v '^/\?$'
done | sort -u >"$work/contents"
present() {  # the paths of standard input that exist
  local path
  while IFS= read -r path; do
    if [[ -e "$path" || -L "$path" ]]; then echo "$path"; fi
  done
}
present <"$work/contents" >"$work/before"

echo "== installing ${files[*]#./build/packages/}"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${files[@]}" >/dev/null

echo "== the consumer against the installed packages"
ctest --build-and-test tests/consumer "$work/consumer" \
  --build-generator "Unix Makefiles" --build-options -DCMAKE_BUILD_TYPE=Release \
  --test-command ctest --output-on-failure
hxmxml check "$work/consumer/consumer-output.xml"
said=$(hxmxml --versio 2>&1 || true)
[[ "$said" == *"did you mean '--version'"* ]] ||
  { echo "error: the installed hxmxml does not suggest --version for --versio: $said" >&2; exit 1; }
manual=/usr/share/man/man1/hxmxml.1.gz
gzip -dc "$manual" | grep -q '^\.TH HXMXML 1 ' || { echo "error: no manual page at $manual" >&2; exit 1; }
# The trigger ran ldconfig: the loader knows the libraries without a run path.
ldconfig -p | grep -q 'libKOVAHxmXML\.so\.1 ' ||
  { echo "error: the dynamic loader does not know libKOVAHxmXML.so.1 after installing" >&2; exit 1; }

tests/consumer/readme.sh --system

echo "== removing the packages"
apt-get remove -y -qq --purge "${packages[@]}" >/dev/null
left=$(comm -23 "$work/contents" "$work/before" | present)
if [[ -n "$left" ]]; then
  echo "error: left after removing the packages:" >&2
  echo "$left" >&2
  exit 1
fi
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
    echo "error: dpkg still lists $package" >&2
    exit 1
  fi
done
if ldconfig -p | grep -q 'libKOVA'; then
  echo "error: the dynamic loader still knows the libraries after removing the packages" >&2
  exit 1
fi
echo "== the Debian packages install, serve a client and remove cleanly"
