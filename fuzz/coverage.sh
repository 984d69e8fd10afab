#!/usr/bin/env bash
# Line coverage of the readers: by the real program on a corpus of real
# files, and by the fuzzing wrappers on their queues; then the lines the
# real runs reach that no wrapper reaches.
#
#   fuzz/coverage.sh CORPUS QUEUES
#
# CORPUS holds dvi/ (the documents), tfm/ and pk/ (their fonts, pk files
# named NAME.DPIpk), type1/ (a map lm.map with its Type 1 and encoding
# files) and figures/.  QUEUES holds one folder of inputs per target, as
# fuzz/run.sh leaves them (QUEUES/<target>/min); the seeds run as well.  OUT (default /tmp/trovix-cov) holds the builds and the
# reports: real.lcov, harness.lcov, missed.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
corpus=$(cd "${1:?usage: fuzz/coverage.sh CORPUS QUEUES}" && pwd)
queues=$(cd "${2:?usage: fuzz/coverage.sh CORPUS QUEUES}" && pwd)
OUT=$(mkdir -p "${OUT:-/tmp/trovix-cov}" && cd "${OUT:-/tmp/trovix-cov}" && pwd)
flags="-fprofile-instr-generate -fcoverage-mapping"

build() {   # dir, cmake options...
  local dir=$1; shift
  CC=clang CXX=clang++ CXXFLAGS="$flags" LDFLAGS=-fprofile-instr-generate \
    cmake -S "$root" -B "$OUT/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIX_TESTS=OFF "$@" >/dev/null
  cmake --build "$OUT/$dir" -j4 >/dev/null
}
build real
build harness -DTROVIX_FUZZING=ON

# The real runs: every document with each set of options the fuzzing
# targets use, on the real fonts, the Type 1 fonts of the map and the
# figures; the long document for its first pages.
rm -rf "$OUT/prof-real" "$OUT/prof-harness" "$OUT/work"
mkdir -p "$OUT/prof-real" "$OUT/prof-harness" "$OUT/work/config"
echo "p +lm.map" >"$OUT/work/config/config.lm"
cd "$OUT/work"
sets=("" "-Z" "-a" "-E -n 1" "-r -k -S 1 -b 2 -C 2 -p 2 -l 9" "-M" "-P lm")
for f in "$corpus"/dvi/*.dvi; do
  for s in "${sets[@]}"; do
    # shellcheck disable=SC2086
    env -i PATH=/usr/bin:/bin HOME="$OUT/work" LLVM_PROFILE_FILE="$OUT/prof-real/%m-%p.profraw" \
      TEXFONTS="$corpus/tfm:$corpus/type1" TEXPKS="$corpus/pk" TEXINPUTS="$corpus/figures" \
      TEXCONFIG=":$OUT/work/config:$corpus/type1" TROVIXHEADERS=":$corpus/type1" \
      "$OUT/real/bin/trovix" -q $s -l 5 -o /dev/null "$f" >/dev/null 2>&1 || true
  done
done

# The wrappers on their queues, many inputs a process.
targets=(tfm pk vf flib config map header dimen figure figcopy special pcx msp bmp tpic em lsr trees
         dvi dviz dvia dvie dvir dvimap)
for t in "${targets[@]}"; do
  k=$t; case $t in dvi*) k=dvi ;; esac
  q=("$here/seeds/$k")
  [ -d "$queues/$t/min" ] && q+=("$queues/$t/min")
  find "${q[@]}" -type f -print0 | LLVM_PROFILE_FILE="$OUT/prof-harness/$t-%m-%p.profraw" \
    xargs -0 -n 200 timeout 600 "$OUT/harness/bin/fuzz-$t" >/dev/null 2>&1 || true
done

readers=("$root"/src/dvi/*.cpp "$root"/src/fonts/*.cpp "$root"/src/specials/*.cpp
         "$root"/src/output/{header,finclude,papersiz,bbox}.cpp "$root"/src/run/{resident,search}.cpp)
for k in real harness; do
  llvm-profdata merge -sparse -o "$OUT/$k.profdata" "$OUT/prof-$k"/*.profraw
  bins=("$OUT/$k/bin/trovix")
  [ $k = harness ] && for t in "${targets[@]}"; do bins+=(-object "$OUT/harness/bin/fuzz-$t"); done
  llvm-cov export -format=lcov -instr-profile "$OUT/$k.profdata" "${bins[@]}" "${readers[@]}" >"$OUT/$k.lcov"
done

python3 - "$OUT" "$root" <<'EOF'
import collections, sys
out, root = sys.argv[1], sys.argv[2]
def lines(path):
    hit = collections.defaultdict(set); seen = collections.defaultdict(set); f = None
    for l in open(path):
        if l.startswith('SF:'): f = l[3:].strip().replace(root + '/', '')
        elif l.startswith('DA:'):
            n, c = l[3:].split(',')[:2]
            seen[f].add(int(n))
            if int(c) > 0: hit[f].add(int(n))
    return hit, seen
real, seen = lines(out + '/real.lcov')
harn, _ = lines(out + '/harness.lcov')
print('%-28s %7s %7s %7s %7s' % ('file', 'lines', 'real', 'fuzzed', 'missed'))
tot = [0, 0, 0, 0]
with open(out + '/missed.txt', 'w') as m:
    for f in sorted(seen):
        miss = sorted(real[f] - harn[f])
        row = [len(seen[f]), len(real[f]), len(harn[f]), len(miss)]
        tot = [a + b for a, b in zip(tot, row)]
        print('%-28s %7d %7d %7d %7d' % (f, *row))
        src = open(root + '/' + f).read().split('\n')
        for n in miss:
            m.write('%s:%d: %s\n' % (f, n, src[n - 1].strip()))
print('%-28s %7d %7d %7d %7d' % ('total', *tot))
EOF
echo "lines reached by the real runs and by no wrapper: $OUT/missed.txt"
