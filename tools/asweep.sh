#!/usr/bin/env bash
# The character-usage pre-pass changes nothing on paper: every DVI file of
# a corpus folder is printed with and without -a, plain and compressed, for
# all pages and for a page range, and the two runs must write the same
# document (but for the lines naming the run's date and command), the same
# messages and, through Ghostscript, the same pixels.  Prints the memory
# totals (-d 128) of both runs.
#
#   tools/asweep.sh CORPUS [build-dir]
#
# CORPUS holds dvi/, pk/, tfm/ and, for printer fonts, type1/ with lm.map.
set -euo pipefail
corpus=$(cd "${1:?usage: tools/asweep.sh CORPUS [build-dir]}" && pwd)
build=$(cd "${2:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

export HOME=$work TEXPKS="$corpus/pk" TEXFONTS="$corpus/tfm;$corpus/type1"
export TROVIXHEADERS=";$corpus/type1"
export TROVIXTREES= MAKETEXPK=      # the corpus only: no TeX trees, no font generator
unset TEXCONFIG PRINTER VFFONTS TEXPICTS TEXINPUTS || true
[ -f "$corpus/type1/lm.map" ] && printf 'p +%s\nm 4000000\n' "$corpus/type1/lm.map" >trovix.ini

runlines='^%%CreationDate:|^%TROVIXCommandLine:'
memory() { sed -n 's/^Total memory allocated: *//p' "$1"; }
status=0 runs=0
for dvi in "$corpus"/dvi/*.dvi; do
  for opts in "" "-Z" "-p 2 -l 3" "-Z -p =2 -n 2"; do
    failed=0
    for a in plain pass; do
      flag=; [ $a = pass ] && flag=-a
      # shellcheck disable=SC2086
      if "$build/bin/trovix" -d 128 $opts $flag -o out.ps "$dvi" 2>"$a.all"; then
        grep -Ev '^(Alloc [0-9]+|Total memory allocated:.*)$' "$a.all" >"$a.err" || true
      else
        # A fatal error may come in the pass, before the prescan has shown
        # the comment: only the message itself must be the same.
        failed=$((failed + 1))
        tail -1 "$a.all" >"$a.err"
      fi
      if [ -f out.ps ]; then grep -Ev "$runlines" out.ps >"$a.ps"; mv out.ps "$a.raw.ps"; else : >"$a.ps"; : >"$a.raw.ps"; fi
    done
    runs=$((runs + 1))
    what="$(basename "$dvi") ${opts:-(all pages)}"
    bad=
    cmp -s plain.ps pass.ps || bad="$bad document"
    cmp -s plain.err pass.err || bad="$bad messages"
    if [ -z "$bad" ] && [ -s plain.raw.ps ]; then
      for a in plain pass; do
        rm -rf "$a.pages"; mkdir "$a.pages"
        gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r300 \
          -sOutputFile="$a.pages/page-%d.pbm" "$a.raw.ps" >/dev/null 2>&1 || bad="$bad ghostscript($a)"
      done
      diff -rq plain.pages pass.pages >/dev/null || bad="$bad pixels"
    fi
    if [ -n "$bad" ] || [ $failed = 1 ]; then
      echo "DIFFERS ($bad ): $what"
      status=1
    elif [ $failed = 2 ]; then
      printf '%-34s both stop: %s\n' "$what" "$(sed 's/^[^:]*: //' pass.err)"
    else
      printf '%-34s memory %8s without -a, %8s with -a\n' "$what" "$(memory plain.all)" "$(memory pass.all)"
    fi
  done
done
echo "$runs comparisons, $([ $status = 0 ] && echo all equal || echo some differ)"
exit $status
