#!/usr/bin/env bash
# Builds the fuzzing targets with the address and undefined-behaviour
# sanitizers and fuzzes each for the given number of seconds, JOBS targets
# at a time (one core each); then the queue of each target is minimised.
# Run again with the same OUT to resume.
#
#   fuzz/run.sh SECONDS [TARGET[=SECONDS]...]
#
#   ENGINE=libfuzzer (the default when clang is there) or afl
#   JOBS=N           targets fuzzed at once (default 6)
#   OUT=DIR          build and queues (default /tmp/trovix-fuzz)
#
# Targets: the readers (tfm pk vf flib config map header dimen figure
# figcopy special pcx msp bmp tpic em; the ls-R reader, fuzz-lsr, is replayed
# by the suite only) and the whole program on DVI files
# with a set of options each (dvi dviz dvia dvie dvir dvimap).  Each target
# runs in one process, input after input, from memory.  Crashes and hangs
# land in OUT/<target>/crashes; the minimised queue in OUT/<target>/min.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
secs=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tfm pk vf flib config map header dimen figure figcopy special
                                     pcx msp bmp tpic em dvi dviz dvia dvie dvir dvimap)
engine=${ENGINE:-$(command -v clang++ >/dev/null && echo libfuzzer || echo afl)}
jobs=${JOBS:-6}
OUT=$(mkdir -p "${OUT:-/tmp/trovix-fuzz}" && cd "${OUT:-/tmp/trovix-fuzz}" && pwd)
build=$OUT/build-$engine

echo "== building with $engine in $build"
if [ "$engine" = libfuzzer ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTROVIX_TESTS=OFF -DTROVIX_LIBFUZZER=ON >/dev/null
  cmake --build "$build" -j4 >/dev/null
else
  AFL_USE_ASAN=1 AFL_USE_UBSAN=1 CXX=afl-clang-fast++ CC=afl-clang-fast \
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIX_TESTS=OFF \
    -DTROVIX_FUZZING=ON >/dev/null
  AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1 cmake --build "$build" -j4 >/dev/null
fi

export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_AUTORESUME=1
export AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_SKIP_CRASHES=1
# No TeX trees and no font generator: a fuzzed font name makes no font.
export TROVIXTREES= MAKETEXPK=

kindof() { case $1 in dvi*) echo dvi ;; figcopy) echo figure ;; *) echo "$1" ;; esac; }

# The queue starts from the seeds and the inputs found before.
seeds() {
  local t=$1 k d=$OUT/$1/seeds
  k=$(kindof "$t")
  rm -rf "$d"; mkdir -p "$d"
  cp "$here/seeds/$t"/* "$d"/ 2>/dev/null || cp "$here/seeds/$k"/* "$d"/
  cp "$root/tests/fuzz/$k"/* "$d"/ 2>/dev/null || true
}

fuzzone() {
  local t=${1%%=*} k dict=() dir secs=$secs
  [ "$t" = "$1" ] || secs=${1#*=}
  dir=$OUT/$t
  k=$(kindof "$t")
  mkdir -p "$dir/queue" "$dir/crashes" "$dir/work"
  seeds "$t"
  [ -f "$here/dict/$k.dict" ] && dict=(-dict="$here/dict/$k.dict")
  cd "$dir/work"   # missfont.log and the like stay here
  if [ "$engine" = libfuzzer ]; then
    # A crash ends the process: the fuzzer starts again on the same queue
    # for the time that is left.
    local end=$(( $(date +%s) + secs )) left
    : >"$dir/log"
    while left=$(( end - $(date +%s) )); [ "$left" -gt 5 ]; do
      "$build/bin/fuzz-$t" -max_total_time="$left" -timeout=2 -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$dir/crashes/" \
        "${dict[@]}" "$dir/queue" "$dir/seeds" >>"$dir/log" 2>&1 || true
    done
    rm -rf "$dir/min"; mkdir -p "$dir/min"
    "$build/bin/fuzz-$t" -merge=1 -timeout=2 -rss_limit_mb=2048 -close_fd_mask=3 \
      "$dir/min" "$dir/queue" "$dir/seeds" >"$dir/merge.log" 2>&1 || true
  else
    local adict=()
    [ -f "$here/dict/$k.dict" ] && adict=(-x "$here/dict/$k.dict")
    afl-fuzz -i "$dir/seeds" -o "$dir/afl" "${adict[@]}" -m none -t 2000 -V "$secs" \
      -- "$build/bin/fuzz-$t" >"$dir/log" 2>&1 || true
    cp "$dir/afl/default/crashes"/id* "$dir/afl/default/hangs"/id* "$dir/crashes"/ 2>/dev/null || true
    rm -rf "$dir/min"
    afl-cmin -i "$dir/afl/default/queue" -o "$dir/min" -- "$build/bin/fuzz-$t" >"$dir/merge.log" 2>&1 || true
  fi
}

report() {
  local t=${1%%=*} dir execs rate secs=$secs
  [ "$t" = "$1" ] || secs=${1#*=}
  dir=$OUT/$t
  if [ "$engine" = libfuzzer ]; then
    execs=$(awk '/stat::number_of_executed_units/ { n += $2 } END { print n }' "$dir/log")
    rate=$(( ${execs:-0} / secs ))
  else
    get() { awk -F' *: *' -v k="$1" '$1 == k { print $2 }' "$dir/afl/default/fuzzer_stats"; }
    execs=$(get execs_done)
    rate=$(get execs_per_sec)
  fi
  printf '%-8s %12s %8s %8s %8s %8s\n' "$t" "${execs:-?}" "${rate:-?}" \
    "$(ls "$dir/min" 2>/dev/null | wc -l)" "$(cat "$dir/min"/* 2>/dev/null | wc -c)" \
    "$(ls "$dir/crashes" 2>/dev/null | wc -l)"
}

export -f fuzzone seeds kindof
export here root secs engine build OUT
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzzone {}'

printf '%-8s %12s %8s %8s %8s %8s\n' target execs exec/s queue bytes crashes
for t in "${targets[@]}"; do report "$t"; done
