#!/usr/bin/env bash
# Prints real documents as a user of this machine would: every DVI file
# named (or every one in the folders named) is converted with no
# configuration at all, so that the machine's TeX trees, map files and
# font generator are what the program finds, and then rendered by
# Ghostscript.  Reports for each file the exit status, the pages printed
# and any PostScript error; exits non-zero when a conversion stops or a
# page does not print.
#
#   tools/docsweep.sh [-b build-dir] [-o "options"] FILE-OR-FOLDER...
set -uo pipefail
build=build opts=""
while getopts b:o: flag; do
  case $flag in
    b) build=$OPTARG ;;
    o) opts=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: tools/docsweep.sh [-b build-dir] [-o options] FILE-OR-FOLDER..." >&2; exit 2; }
bin=$(cd "$build/bin" && pwd)/trovix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
for a in "$@"; do
  if [ -d "$a" ]; then
    for f in "$a"/*.dvi; do [ -f "$f" ] && files+=("$(realpath "$f")"); done
  else
    files+=("$(realpath "$a")")
  fi
done

bad=0 pages=0
for f in "${files[@]}"; do
  # Each document is converted beside itself, as its author would, so that
  # the figures it names are found.
  out=$work/$(basename "$f" .dvi).ps
  (cd "$(dirname "$f")" && "$bin" -q $opts -o "$out" "$f") 2>"$work/err"
  status=$?
  n=0 gserr=""
  if [ -s "$out" ]; then
    rm -f "$work"/p-*.pbm
    gserr=$(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r150 \
              -sOutputFile="$work/p-%d.pbm" "$out" 2>&1 | grep -m1 -i "error" || true)
    n=$(ls "$work"/p-*.pbm 2>/dev/null | wc -l)
  fi
  pages=$((pages + n))
  verdict=ok
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ] || [ -n "$gserr" ] || [ "$n" -eq 0 ]; then
    verdict=FAILED
    bad=$((bad + 1))
  fi
  printf '%-7s %-28s exit %d, %4d pages%s\n' "$verdict" "$(basename "$f")" "$status" "$n" \
    "${gserr:+, $gserr}"
  [ "$status" -ne 0 ] && sed 's/^/        /' "$work/err" | tail -3
done
echo "${#files[@]} documents, $pages pages, $bad failed"
[ "$bad" -eq 0 ]
