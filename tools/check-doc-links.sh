#!/usr/bin/env bash
# Fails when a link of the README, CHANGELOG.md or a page of docs/ leads
# nowhere: a file that does not exist, or an anchor that no heading of the
# page it names gives (the README's contents list is such links). Anchors
# are made from headings as GitHub makes them: lower case, without
# punctuation, spaces as hyphens.
#
#   tools/check-doc-links.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# The anchors of a Markdown file, one a line.
anchors() {
  awk '
    /^```/ { fenced = !fenced; next }
    !fenced && /^#+ / {
      title = $0
      sub(/^#+ /, "", title)
      title = tolower(title)
      gsub(/[^a-z0-9 _-]/, "", title)
      gsub(/ /, "-", title)
      print title
    }' "$1"
}

# The link targets of a Markdown file outside code, one a line.
targets() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced { next }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)
      while (match(line, /\]\([^) ]+\)/)) {
        print substr(line, RSTART + 2, RLENGTH - 3)
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

broken=0
for page in README.md CHANGELOG.md docs/*.md; do
  dir=$(dirname "$page")
  while IFS= read -r target; do
    case "$target" in
      *://* | mailto:*) continue ;;
    esac
    file=${target%%#*}
    anchor=""
    [[ "$target" == *"#"* ]] && anchor=${target#*#}
    dest="$page"
    [[ -n "$file" ]] && dest="$dir/$file"
    if [[ ! -e "$dest" ]]; then
      echo "$page: no file $target" >&2
      broken=1
      continue
    fi
    if [[ -n "$anchor" && "$dest" == *.md ]] && ! anchors "$dest" | grep -qxF "$anchor"; then
      echo "$page: no heading for $target" >&2
      broken=1
    fi
  done < <(targets "$page")
done
if ((broken)); then
  echo "error: the links above lead nowhere" >&2
  exit 1
fi
echo "the links of the README, the changelog and docs/ lead where they say"
