#!/usr/bin/env bash
# Benchmark: converts DVI files of 250, 500 and 1000 pages at 300 and 600
# dpi, plain and compressed, and reports for each the CPU seconds (user
# and system, the best of three runs), pages per CPU second, peak memory
# and the io floor, measured in the same run: the CPU seconds to read the
# DVI file and to write as many bytes as the conversion wrote, once in
# 64 KB blocks (block) and once a byte at a time through stdio (byte), and
# the conversion's time as a multiple of each.
#
#   tools/bench.sh [build-dir] [corpus]
#
# Without a corpus folder the pages are generated (text and rules, benchdvi);
# with one, they are the first pages of its dvi/long.dvi, with its tfm/ and
# pk/ fonts.
set -euo pipefail
build=${1:-build}
corpus=${2:-}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The bitmap fonts of the data root or the corpus, not a TeX system's.
export TROVIXTREES= MAKETEXPK=
if [ -n "$corpus" ]; then
  export TEXFONTS="$corpus/tfm" TEXPKS="$corpus/pk"
fi

makefile() {                    # pages -> $work/bench-N.dvi
  local n=$1 out="$work/bench-$1.dvi"
  if [ -z "$corpus" ]; then
    "$bin/benchdvi" "$out" "$n"
  elif [ "$n" -eq 1000 ]; then
    cp "$corpus/dvi/long.dvi" "$out"
  else
    "$bin/benchdvi" --cut "$corpus/dvi/long.dvi" "$n" "$out"
  fi
}

printf '%6s %-10s %8s %8s %9s %8s %6s %8s %6s\n' pages run cpu-s pages/s peak-KiB \
  block-s ratio byte-s ratio
for pages in 250 500 1000; do
  makefile "$pages"
  dvi="$work/bench-$pages.dvi"
  for dpi in 300 600; do
    for z in "" -Z; do
      best=""
      peak=0
      for run in 1 2 3; do
        read -r cpu m < <("$bin/benchdvi" --time "$bin/trovix" -q -D "$dpi" $z \
          -o "$work/out.ps" "$dvi")
        if [ -z "$best" ] || awk -v a="$cpu" -v b="$best" 'BEGIN { exit !(a < b) }'; then
          best=$cpu
        fi
        [ "$m" -gt "$peak" ] && peak=$m
      done
      bytes=$(stat -c %s "$work/out.ps")
      read -r block byte < <("$bin/benchdvi" --floor "$dvi" "$bytes" "$work/floor.out")
      awk -v n="$pages" -v r="${dpi}dpi${z}" -v c="$best" -v m="$peak" -v f="$block" -v g="$byte" \
        'BEGIN { printf "%6d %-10s %8.3f %8.0f %9d %8.4f %6.1f %8.4f %6.1f\n",
                 n, r, c, n / c, m, f, c / f, g, c / g }'
    done
  done
done
