#!/usr/bin/env bash
# Minimises the seeds of every kind together with the queues that
# fuzz/run.sh left in OUT, into fuzz/seeds: an input is kept when it
# reaches an edge of the code that the ones kept before do not, for one of
# the targets of its kind (the DVI targets one after the other).  Edges
# alone, not how often each is taken: the folders stay small enough to be
# kept with the sources and replayed by the suite.
#
#   fuzz/seed.sh OUT...
#
# Uses the sanitizer build of the first OUT ($OUT/build-libfuzzer).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || { echo "usage: fuzz/seed.sh OUT..." >&2; exit 2; }
bin=$1/build-libfuzzer/bin
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0
export TROVIXTREES= MAKETEXPK=

for kind in "$here"/seeds/*/; do
  kind=$(basename "$kind")
  case $kind in
    dvi) targets=(dvi dviz dvia dvie dvir dvimap) ;;
    figure) targets=(figure figcopy) ;;
    *) targets=("$kind") ;;
  esac
  queues=()
  for out in "$@"; do
    for t in "${targets[@]}"; do
      [ -d "$out/$t/min" ] && queues+=("$out/$t/min")
    done
  done
  [ ${#queues[@]} -gt 0 ] || continue
  new=$(mktemp -d) work=$(mktemp -d)
  for t in "${targets[@]}"; do
    [ -x "$bin/fuzz-$t" ] || continue
    (cd "$work" && "$bin/fuzz-$t" -merge=1 -use_counters=0 -timeout=5 -rss_limit_mb=2048 -close_fd_mask=3 \
      "$new" "$here/seeds/$kind" "${queues[@]}" >/dev/null 2>&1) || true
  done
  if [ -n "$(ls "$new")" ]; then
    rm -rf "$here/seeds/$kind"
    mkdir -p "$here/seeds/$kind"
    find "$new" -maxdepth 1 -type f -exec cp {} "$here/seeds/$kind/" \;
  fi
  rm -rf "$new" "$work"
  printf '%-8s %6d files %8d bytes\n' "$kind" "$(ls "$here/seeds/$kind" | wc -l)" \
    "$(cat "$here/seeds/$kind"/* | wc -c)"
done
