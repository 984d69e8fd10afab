#!/usr/bin/env bash
# EPSF boxes against Ghostscript's: converts every page of the given DVI
# files on its own with -E and compares the %%BoundingBox written with the
# box Ghostscript's bbox device finds.  A page is "ok" when the box holds
# all the ink and lies within a point of Ghostscript's box on every side,
# "loose" when it holds the ink with more to spare (pages with graphics or
# figures, which the box does not measure), "CUT" when ink lies outside
# (expected only where specials paint there, such as a background colour).
# Fonts come from TEXFONTS and TEXPKS as for any run.
#
#   tools/epsfsweep.sh [-b build-dir] [-D dpi] FILE.dvi...
set -euo pipefail
build=build dpi=300
while getopts b:D: o; do
  case $o in b) build=$OPTARG ;; D) dpi=$OPTARG ;; *) exit 2 ;; esac
done
shift $((OPTIND - 1))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
declare -A total
for f in "$@"; do
  # Pages by position: the first count need not be unique.
  for ((k = 1; ; k++)); do
    rc=0
    "$build/bin/trovix" -q -E -D "$dpi" -p "=$k" -n 1 -o "$work/p.ps" "$f" 2>"$work/err" || rc=$?
    if [ $rc -ne 0 ] && [ $rc -ne 2 ]; then    # 2: written, with fonts missing
      grep -q "End of document before first specified page" "$work/err" && break
      echo "$f page $k: conversion failed: $(head -1 "$work/err")"; total[failed]=$((${total[failed]:-0} + 1))
      continue
    fi
    ours=$(sed -n 's/^%%BoundingBox: //p' "$work/p.ps" | head -1)
    gs=$(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox "$work/p.ps" 2>&1 |
      sed -n 's/^%%HiResBoundingBox: //p')
    verdict=$(awk -v o="$ours" -v g="$gs" 'BEGIN {
      split(o, a, " "); split(g, b, " ")
      if (b[3] <= b[1] || b[4] <= b[2]) { print "empty"; exit }
      cut = a[1] > b[1] || a[2] > b[2] || a[3] < b[3] || a[4] < b[4]
      # within a point of the whole-point box Ghostscript reports
      loose = b[1] - a[1] >= 2 || b[2] - a[2] >= 2 || a[3] - b[3] >= 2 || a[4] - b[4] >= 2
      print cut ? "CUT" : loose ? "loose" : "ok" }')
    total[$verdict]=$((${total[$verdict]:-0} + 1))
    printf '%-40s page %3d  %-8s ours %-22s gs %s\n' "$f" "$k" "$verdict" "$ours" "$gs"
  done
done
printf '\n'
for v in "${!total[@]}"; do printf '%s %d  ' "$v" "${total[$v]}"; done
printf '\n'
[ "${total[CUT]:-0}" -eq 0 ]
