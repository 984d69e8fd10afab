#!/usr/bin/env bash
# Builds the fuzzing targets and fuzzes each for the given number of
# seconds on the given number of cores, JOBS cores in all; then the queue
# of each target is minimised.  Run again with the same OUT to resume.
#
#   fuzz/run.sh SECONDS [TARGET[=SECONDS][/CORES]...]
#
#   ENGINE=libfuzzer (the default when clang is there) or afl
#   JOBS=N           cores used at once (default 6)
#   OUT=DIR          builds and queues (default /tmp/trovix-fuzz)
#   FAST="dvi ..."   targets fuzzed without sanitizers, for speed (default
#                    the DVI targets); every input such a target keeps is
#                    run again under the sanitizers when its queue is
#                    minimised
#
# Targets: the readers (tfm pk vf flib config map header dimen figure
# figcopy special pcx msp bmp tpic em lsr trees) and the whole program on DVI files
# with a set of options each (dvi dviz dvia dvie dvir dvimap).  Each target
# runs in-process, input after input, from memory; with libFuzzer a target
# of several cores runs that many processes on one queue (fork mode), and
# a crash, a timeout or running out of memory ends only the process that
# met it.  Crashes and hangs land in OUT/<target>/crashes, the minimised
# queue in OUT/<target>/min, and a table of executions at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
allsecs=${1:?usage: fuzz/run.sh SECONDS [TARGET[=SECONDS][/CORES]...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tfm pk vf flib config map header dimen figure figcopy special
                                     pcx msp bmp tpic em lsr trees dvi dviz dvia dvie dvir dvimap)
engine=${ENGINE:-$(command -v clang++ >/dev/null && echo libfuzzer || echo afl)}
jobs=${JOBS:-6}
fast=" ${FAST-dvi dviz dvia dvie dvir dvimap} "
OUT=$(mkdir -p "${OUT:-/tmp/trovix-fuzz}" && cd "${OUT:-/tmp/trovix-fuzz}" && pwd)
build=$OUT/build-$engine

echo "== building with $engine in $build"
if [ "$engine" = libfuzzer ]; then
  fuzzbuild() {   # dir, sanitizers
    CC=clang CXX=clang++ cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTROVIX_TESTS=OFF -DTROVIX_LIBFUZZER=ON -DTROVIX_FUZZ_SANITIZERS="$2" >/dev/null
    # shellcheck disable=SC2046
    cmake --build "$1" -j"$jobs" --target $(for t in "${targets[@]}"; do echo "fuzz-${t%%[=/]*}"; done) >/dev/null
  }
  fuzzbuild "$build" address,undefined
  [ "$fast" = "  " ] || fuzzbuild "$build-fast" ""
else
  AFL_USE_ASAN=1 AFL_USE_UBSAN=1 CXX=afl-clang-fast++ CC=afl-clang-fast \
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIX_TESTS=OFF \
    -DTROVIX_FUZZING=ON >/dev/null
  AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1 cmake --build "$build" -j"$jobs" >/dev/null
fi

export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_AUTORESUME=1
export AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_SKIP_CRASHES=1
# No TeX trees and no font generator: a fuzzed font name makes no font.
export TROVIXTREES= MAKETEXPK=

name() { local t=${1%%/*}; echo "${t%%=*}"; }
seconds() { local t=${1%%/*}; [ "$t" = "${t#*=}" ] && echo "$allsecs" || echo "${t#*=}"; }
cores() { [ "$1" = "${1#*/}" ] && echo 1 || echo "${1#*/}"; }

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
  local t k dict=() dir secs n bin
  t=$(name "$1"); secs=$(seconds "$1"); n=$(cores "$1")
  dir=$OUT/$t
  k=$(kindof "$t")
  mkdir -p "$dir/queue" "$dir/crashes" "$dir/work"
  seeds "$t"
  [ -f "$here/dict/$k.dict" ] && dict=(-dict="$here/dict/$k.dict")
  # Lines of map and configuration files are read one by one: 4 KB hold
  # every kind of line many times over, and longer inputs only take longer.
  case $k in map|config) dict+=(-max_len=4096) ;; esac
  cd "$dir/work"   # missfont.log, fork mode's files and the like stay here
  if [ "$engine" = libfuzzer ]; then
    bin=$build/bin/fuzz-$t
    case $fast in *" $t "*) bin=$build-fast/bin/fuzz-$t ;; esac
    "$bin" -fork="$n" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$secs" -timeout=2 -rss_limit_mb=2048 -close_fd_mask=3 \
      -artifact_prefix="$dir/crashes/" "${dict[@]}" "$dir/queue" "$dir/seeds" >"$dir/log" 2>&1 || true
    # The minimised queue, every input run under the sanitizers.
    rm -rf "$dir/min"; mkdir -p "$dir/min"
    "$build/bin/fuzz-$t" -merge=1 -timeout=2 -rss_limit_mb=2048 -close_fd_mask=3 \
      "$dir/min" "$dir/queue" "$dir/seeds" >"$dir/merge.log" 2>&1 || true
    if [ "$bin" != "$build/bin/fuzz-$t" ]; then
      "$build/bin/fuzz-$t" -runs=0 -timeout=2 -rss_limit_mb=2048 -close_fd_mask=3 \
        -artifact_prefix="$dir/crashes/" "$dir/min" >"$dir/replay.log" 2>&1 ||
        echo "$t: an input of its queue fails under the sanitizers: $dir/replay.log"
    fi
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
  local t dir execs rate secs n
  t=$(name "$1"); secs=$(seconds "$1"); n=$(cores "$1")
  dir=$OUT/$t
  if [ "$engine" = libfuzzer ]; then
    # fork mode's lines: "#EXECS: cov: ... exec/s: ..."
    execs=$(awk '/^#[0-9]+: cov:/ { n = substr($1, 2) + 0 } END { print n + 0 }' "$dir/log")
    rate=$(( execs / (secs * n) ))
  else
    get() { awk -F' *: *' -v k="$1" '$1 == k { print $2 }' "$dir/afl/default/fuzzer_stats"; }
    execs=$(get execs_done)
    rate=$(get execs_per_sec)
  fi
  printf '%-8s %5s %12s %10s %8s %8s %8s\n' "$t" "$n" "${execs:-?}" "${rate:-?}" \
    "$(ls "$dir/min" 2>/dev/null | wc -l)" "$(cat "$dir/min"/* 2>/dev/null | wc -c)" \
    "$(ls "$dir/crashes" 2>/dev/null | wc -l)"
}

export -f fuzzone seeds kindof name seconds cores
export here root allsecs engine build fast jobs OUT

# Targets start in the order given while their cores are free.
declare -A running=()   # pid -> cores
used=0
for t in "${targets[@]}"; do
  n=$(cores "$t")
  [ "$n" -le "$jobs" ] || n=$jobs
  while [ $((used + n)) -gt "$jobs" ]; do
    wait -n || true
    for pid in "${!running[@]}"; do
      if ! kill -0 "$pid" 2>/dev/null; then
        used=$((used - running[$pid])); unset "running[$pid]"
      fi
    done
  done
  bash -c 'fuzzone "$1"' _ "$t" &
  running[$!]=$n; used=$((used + n))
done
wait

printf '%-8s %5s %12s %10s %8s %8s %8s\n' target cores execs exec/s/core queue bytes crashes
for t in "${targets[@]}"; do report "$t"; done
