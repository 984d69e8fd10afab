#!/usr/bin/env bash
# Builds the fuzzing targets with AFL++ and the address and undefined-
# behaviour sanitizers, then fuzzes each for the given number of seconds,
# all targets at once.  Run again with the same OUT to resume.
#
#   fuzz/run.sh SECONDS [TARGET...]     targets: dvi dviz dvia dvie tfm pk vf flib config map header dimen figure special pcx msp bmp tpic em lsr
#
# OUT (default /tmp/trovix-fuzz) holds the build and one AFL output
# directory per target; crashes and hangs land in OUT/<target>/default/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
secs=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dvi dviz dvia dvie tfm pk vf flib config map header dimen figure special pcx msp bmp tpic em lsr)
OUT=$(mkdir -p "${OUT:-/tmp/trovix-fuzz}" && cd "${OUT:-/tmp/trovix-fuzz}" && pwd)
build=$OUT/build

echo "== building in $build"
AFL_USE_ASAN=1 AFL_USE_UBSAN=1 CXX=afl-clang-fast++ CC=afl-clang-fast \
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIX_SANITIZE=OFF >/dev/null
AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1 \
  cmake --build "$build" -j8 --target trovix fuzz-tfm fuzz-pk fuzz-vf fuzz-flib fuzz-config fuzz-map fuzz-header fuzz-dimen fuzz-figure fuzz-special fuzz-pcx fuzz-msp fuzz-bmp fuzz-tpic fuzz-em fuzz-lsr >/dev/null

# The DVI runs see only the fonts in fuzz/fonts and no personal settings.
mkdir -p "$OUT/home" "$OUT/work"
export HOME=$OUT/home TEXFONTS=$here/fonts TEXPKS=$here/fonts
# No TeX trees and no font generator: a fuzzed font name makes no font.
export TROVIXTREES= MAKETEXPK=
unset TEXCONFIG PRINTER TROVIXHEADERS VFFONTS TEXPICTS TEXINPUTS || true
export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_AUTORESUME=1
export AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_SKIP_CRASHES=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0

# Seeds: the hand-made ones, plus the program's own data and test files.
seeds() {
  local t=$1 d=$OUT/seeds/$1
  rm -rf "$d"; mkdir -p "$d"
  case $t in
    dvi|dviz|dvia|dvie) cp "$here"/seeds/dvi/* "$d"/ ;;
    *) cp "$here"/seeds/"$t"/* "$d"/ ;;
  esac
  local kind=$t; case $t in dviz|dvia|dvie) kind=dvi ;; esac
  if [ -d "$root/tests/fuzz/$kind" ]; then cp "$root/tests/fuzz/$kind"/* "$d"/ 2>/dev/null || true; fi
}

# Files the runs write where they stand (missfont.log) stay out of the tree.
cd "$OUT/work"
pids=()
for t in "${targets[@]}"; do
  seeds "$t"
  case $t in
    dvi)  cmd=("$build/bin/trovix" -q -o /dev/null @@); dict=dvi ;;
    dviz) cmd=("$build/bin/trovix" -q -Z -o /dev/null @@); dict=dvi ;;
    dvia) cmd=("$build/bin/trovix" -q -a -o /dev/null @@); dict=dvi ;;
    dvie) cmd=("$build/bin/trovix" -q -E -n 1 -o /dev/null @@); dict=dvi ;;
    *)    cmd=("$build/bin/fuzz-$t"); dict=$t ;;   # input through shared memory
  esac
  afl-fuzz -i "$OUT/seeds/$t" -o "$OUT/$t" $([ -f "$here/dict/$dict.dict" ] && echo -x "$here/dict/$dict.dict") -m none -t 400 \
    -V "$secs" -- "${cmd[@]}" >"$OUT/$t.log" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || true; done

printf '%-8s %12s %8s %8s %6s\n' target execs corpus crashes hangs
for t in "${targets[@]}"; do
  s=$OUT/$t/default/fuzzer_stats
  if [ ! -f "$s" ]; then printf '%-8s  (no stats: see %s)\n' "$t" "$OUT/$t.log"; continue; fi
  get() { awk -F' *: *' -v k="$1" '$1 == k { print $2 }' "$s"; }
  printf '%-8s %12s %8s %8s %6s\n' "$t" "$(get execs_done)" "$(get corpus_count)" \
    "$(get saved_crashes)" "$(get saved_hangs)"
done
