#!/usr/bin/env bash
# Compressed characters print exactly as plain ones: every font of a corpus
# folder at 300 and 600 dpi, every character it holds (see zsweep.cpp).
# Two processes share the fonts.  Usage: tools/zsweep.sh CORPUS [build-dir]
set -euo pipefail
corpus=${1:?usage: tools/zsweep.sh CORPUS [build-dir]}
build=${2:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/zsweep" "$corpus" 1/2 >"$work/1" & one=$!
"$build/bin/zsweep" "$corpus" 2/2 >"$work/2" & two=$!
status=0
wait $one || status=1
wait $two || status=1
grep -hv '^fonts ' "$work/1" "$work/2" || true
awk '/^fonts / { for (i = 1; i < NF; i += 2) sum[$i] += $(i + 1) }
     END { printf "fonts %d, characters %d, pixels per printout %.0f (black %.0f), fonts failed %d\n",
           sum["fonts"], sum["characters"], sum["pixels"], sum["black"], sum["failed"] }' \
  "$work/1" "$work/2"
exit $status
