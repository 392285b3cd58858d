#!/usr/bin/env bash
# The Debian packages of the presets, from tools/debian-packages.txt.
#
#   tools/debian-packages.sh list PRESET...     the packages the presets need
#   tools/debian-packages.sh install PRESET...  installs those not installed
#                                               (apt-get; root or sudo)
#   tools/debian-packages.sh check              fails unless the README shows
#                                               exactly the list's lines
#
# The README's lines read "sudo apt-get install PACKAGES  # PRESETS" (or,
# for root, the same without "sudo"), with the presets separated by ", ";
# their order, spacing and repetition aside, they must be the list's lines.
# Lines installing package files (./x.deb) are not among them.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
list="$root/tools/debian-packages.txt"

# Each entry of the list as "PRESETS: PACKAGES" with single spaces.
entries() {
  sed -e 's/#.*//' -e 's/[[:space:]]\{1,\}/ /g' -e 's/^ //' -e 's/ $//' "$list" |
    grep -v '^$' | sed -e 's/ *: */: /'
}

packages_of() {
  local preset=$1 found=0 presets packages
  while IFS= read -r entry; do
    presets=${entry%%:*}
    packages=${entry#*: }
    if [[ ",$presets," == *",$preset,"* ]]; then
      echo "$packages"
      found=1
    fi
  done < <(entries)
  if ((!found)); then
    echo "no preset '$preset' in $list" >&2
    return 1
  fi
}

list_packages() {
  local preset
  for preset in "$@"; do packages_of "$preset"; done | tr ' ' '\n' | grep -v '^$' | sort -u
}

install_packages() {
  local missing=() package sudo=""
  while IFS= read -r package; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done < <(list_packages "$@")
  ((${#missing[@]})) || return 0
  [[ "$(id -u)" -ne 0 ]] && sudo="sudo"
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

check_readme() {
  local expected actual
  expected=$(entries | sed 's/,/, /g' | awk -F': ' '{ print $2 "  # " $1 }' | sort)
  actual=$(awk '/^[[:space:]]*(sudo )?apt-get install / {
      sub(/^[[:space:]]*(sudo )?apt-get install /, "")
      if ($0 ~ /^\.?\//) next  # a package file of our own, not the packages of a preset
      split($0, part, "#")
      gsub(/[[:space:]]+/, " ", part[1]); gsub(/^ | $/, "", part[1])
      gsub(/[[:space:]]+/, " ", part[2]); gsub(/^ | $/, "", part[2])
      print part[1] "  # " part[2]
    }' "$root/README.md" | sort -u)
  if [[ "$expected" != "$actual" ]]; then
    echo "error: the README's apt-get lines differ from tools/debian-packages.txt" >&2
    diff <(echo "$expected") <(echo "$actual") --label "tools/debian-packages.txt" --label README.md >&2 || true
    return 1
  fi
  echo "the README's apt-get lines match tools/debian-packages.txt"
}

command=${1:-}
[[ $# -gt 0 ]] && shift
case "$command" in
  list) list_packages "$@" ;;
  install) install_packages "$@" ;;
  check) check_readme ;;
  *) sed -n '2,12p' "$0" >&2; exit 2 ;;
esac
