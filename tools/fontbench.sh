#!/usr/bin/env bash
# Type 1 fonts as subsets and whole: converts a DVI file that uses printer
# fonts (by default tests/data/dvi/lmodern.dvi with the installed Latin
# Modern package) once each way and reports the document's size, the
# conversion's CPU seconds (the best of five runs) and Ghostscript's CPU
# seconds to print it at 600 dpi (the best of three), and whether both
# print the same pixels.
#
#   tools/fontbench.sh [build-dir] [dvi-file] [texmf-fonts-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
dvi=$(cd "$(dirname "${2:-$root/tests/data/dvi/lmodern.dvi}")" && pwd)/$(basename "${2:-lmodern.dvi}")
texmf=${3:-/usr/share/texmf/fonts}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'T %s/tfm//\nH :%s//\np +lm.map\n' "$texmf" "$texmf" >"$work/trovix.ini"
export HOME=$work

best() {                        # runs the command n times; the least CPU seconds
  local n=$1 b="" t
  shift
  for _ in $(seq "$n"); do
    read -r t _ < <("$bin/benchdvi" --time "$@")
    if [ -z "$b" ] || awk -v a="$t" -v c="$b" 'BEGIN { exit !(a < c) }'; then b=$t; fi
  done
  echo "$b"
}

printf '%-8s %10s %10s %10s\n' fonts bytes convert-s print-s
for how in subset whole; do
  opt=(); [ $how = whole ] && opt=(-w)
  out=$work/$how.ps
  conv=$(best 5 "$bin/trovix" -q "${opt[@]}" -o "$out" "$dvi")
  mkdir -p "$work/$how"
  gs=$(best 3 gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r600 \
    -sOutputFile="$work/$how/page-%d.pbm" "$out")
  printf '%-8s %10d %10s %10s\n' $how "$(stat -c %s "$out")" "$conv" "$gs"
done
if diff -rq "$work/subset" "$work/whole" >/dev/null; then
  echo "same pixels"
else
  echo "PIXELS DIFFER"
  exit 1
fi
