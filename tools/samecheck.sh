#!/usr/bin/env bash
# Converts every DVI file of tests/data and of a corpus folder with two
# builds of the program and compares what they write: the PostScript
# (without its %%CreationDate line), the messages and the exit code.  Each
# file is converted at 300 and 600 dpi, plain and with -Z, each of those
# as it is, in reverse order (-r) and with little printer memory (many
# sections).  Usage: tools/samecheck.sh OLD-BINARY NEW-BINARY [CORPUS]
# where CORPUS holds dvi/, tfm/ and pk/ (and type1/ for printer fonts).
# EXTRAS="-E;-a -Z;-k" replaces the three ways of each conversion by the
# option sets it lists, separated by ";".
# Both run under the name trovix, so that the command line written into
# the document and the messages do not differ by the path.
set -uo pipefail
old=$(realpath "$1")    # the runs stand in a folder of their own
new=$(realpath "$2")
corpus=${3:-}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fonts and configuration within reach of both runs.
mkdir -p "$work/fonts" "$work/config"
cp "$here"/tests/data/fonts/* "$here"/tests/data/type1/* "$work/fonts/"
if [ -n "$corpus" ]; then
  cp "$corpus"/tfm/* "$corpus"/pk/* "$work/fonts/"
  [ -d "$corpus/type1" ] && cp "$corpus"/type1/* "$work/fonts/"
fi
cp "$here"/tests/data/type1/lm.map "$work/config/"
printf 'p +lm.map\n' > "$work/config/config.ps"
# 64000 bytes of printer memory cut long.dvi into over a hundred sections.
printf 'm 64000\n' > "$work/config/config.small"
export TEXFONTS="$work/fonts" TEXPKS="$work/fonts" TROVIXHEADERS="$work/fonts;"
export TEXCONFIG="$work/config"
export TROVIXTREES= MAKETEXPK=      # the same files for both builds: no TeX trees

files=$(ls "$here"/tests/data/dvi/*.dvi; [ -n "$corpus" ] && ls "$corpus"/dvi/*.dvi)
compared=0
differ=0
for f in $files; do
  for dpi in 300 600; do
    for z in "" -Z; do
      IFS=';' read -ra extras <<< "${EXTRAS-;-r;-P small}"
      [ "${EXTRAS-x}" = "" ] && extras=("")
      for extra in "${extras[@]}"; do
        args="-q -M -D $dpi $z $extra"
        for which in old new; do
          bin=${!which}
          (cd "$work" && exec -a trovix $bin $args -o out.ps "$f" >"$work/$which.out" 2>"$work/$which.err")
          echo "exit $?" >> "$work/$which.err"
          [ -f "$work/out.ps" ] && grep -av '^%%CreationDate' "$work/out.ps" > "$work/$which.cmp"
          rm -f "$work/out.ps"
          touch "$work/$which.cmp"
        done
        compared=$((compared + 1))
        if ! cmp -s "$work/old.cmp" "$work/new.cmp" || ! cmp -s "$work/old.err" "$work/new.err"; then
          differ=$((differ + 1))
          echo "differs: $(basename "$f") $args"
        fi
        rm -f "$work"/old.* "$work"/new.*
      done
    done
  done
done
nfiles=$(echo "$files" | wc -w)
echo "$nfiles files, $compared conversions compared, $differ differ"
[ "$differ" -eq 0 ]
