#!/usr/bin/env bash
# Benchmark: converts a generated 1000-page DVI file (text in three fonts,
# rules) at 300 and 600 dpi, plain and compressed, and reports pages per
# second and peak memory.  Usage: tools/bench.sh [build-dir] [pages]
set -euo pipefail
build=${1:-build}
pages=${2:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/benchdvi" "$work/bench.dvi" "$pages"
printf '%-12s %10s %12s %12s\n' run seconds pages/s peak-KiB
for dpi in 300 600; do
  for z in "" -Z; do
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$work/mem" "$build/bin/trovix" -q -D "$dpi" $z \
      -o "$work/out.ps" "$work/bench.dvi"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v n="$pages" -v m="$(cat "$work/mem")" -v r="${dpi}dpi${z}" \
      'BEGIN { printf "%-12s %10.3f %12.0f %12s\n", r, e - s, n / (e - s), m }'
  done
done
