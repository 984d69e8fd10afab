#!/usr/bin/env bash
# Benchmark of the search in TeX's trees: a one-page document whose three
# fonts lie in a tree of 200,000 files (TeX's layout, about 10,000 folders),
# converted with the tree's ls-R, without it (the tree is walked), and with
# the same fonts in one flat folder.  For each it prints the CPU seconds of
# a run (user and system, the best of 20) and the wall-clock milliseconds of
# a run (the mean of 20), and the difference to the flat folder.
#
#   tools/treebench.sh [build-dir] [files]
#
# The program's data root answers nothing here: the font paths name only
# the tree ($TEXMF) or the flat folder.
set -euo pipefail
build=${1:-build}
files=${2:-200000}
bin=$(cd "$build/bin" && pwd)
root=$(cd "$build/share/trovix" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/texmf
flat=$work/flat

# The filler: 20 files a folder, in folders four and five deep below
# fonts/ and tex/, as in a distribution.
perfolder=20
folders=$(( (files + perfolder - 1) / perfolder ))
(
  cd "$work"
  for ((i = 0; i < folders; i++)); do
    case $((i % 4)) in
      0) d=texmf/fonts/tfm/vendor$((i % 97))/family$i ;;
      1) d=texmf/fonts/type1/vendor$((i % 89))/family$i ;;
      2) d=texmf/tex/latex/package$((i % 83))/part$i ;;
      *) d=texmf/fonts/pk/ljfour/vendor$((i % 79))/family$i/dpi600 ;;
    esac
    echo "$d"
  done | xargs mkdir -p
  for ((i = 0; i < folders; i++)); do
    case $((i % 4)) in
      0) d=texmf/fonts/tfm/vendor$((i % 97))/family$i; x=tfm ;;
      1) d=texmf/fonts/type1/vendor$((i % 89))/family$i; x=pfb ;;
      2) d=texmf/tex/latex/package$((i % 83))/part$i; x=sty ;;
      *) d=texmf/fonts/pk/ljfour/vendor$((i % 79))/family$i/dpi600; x=pk ;;
    esac
    for ((k = 0; k < perfolder; k++)); do
      echo "$d/f${i}x$k.$x"
    done
  done | xargs touch
)

# The document's fonts, in the tree (TeX's layout) and in the flat folder.
mkdir -p "$tree/fonts/tfm/public/cm" "$tree/fonts/pk/ljfour/public/cm/dpi300" "$flat"
for f in cmr10 cmbx10 cmti10; do
  cp "$root/tfm/$f.tfm" "$tree/fonts/tfm/public/cm/"
  cp "$root/pixel.lj/f.p/$f.300pk" "$tree/fonts/pk/ljfour/public/cm/dpi300/$f.pk"
  cp "$root/tfm/$f.tfm" "$root/pixel.lj/f.p/$f.300pk" "$flat/"
done

# ls-R as TeX's mktexlsr writes it: "./folder:" and the names in it.
(
  cd "$tree"
  echo "% ls-R -- filename database for kpathsea; do not change this line."
  ls -R . | sed 's|^\.:$|./:|'
) > "$work/ls-R"
count=$(find "$tree" -type f | wc -l)
"$bin/benchdvi" "$work/page.dvi" 1

cpu() {                         # best CPU seconds of 20 runs
  local best="" c m
  for _ in $(seq 20); do
    read -r c m < <(env "$@" "$bin/benchdvi" --time "$bin/trovix" -q -o "$work/out.ps" \
      "$work/page.dvi")
    if [ -z "$best" ] || awk -v a="$c" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$c
    fi
  done
  echo "$best"
}

wall() {                        # mean wall-clock milliseconds of 20 runs
  local t0 t1
  t0=$(date +%s%N)
  for _ in $(seq 20); do
    env "$@" "$bin/trovix" -q -o "$work/out.ps" "$work/page.dvi"
  done
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (b - a) / 20 / 1e6 }'
}

inflat=(TROVIXTREES= MAKETEXPK= TEXFONTS="$flat" TEXPKS="$flat")
intree=(TROVIXTREES="$tree" MAKETEXPK= TEXFONTS='$TEXMF/fonts/tfm//'
        TEXPKS='$TEXMF/fonts/pk//dpi%d/%f.%p')

echo "tree: $count files"
printf '%-22s %8s %8s %10s\n' run cpu-s wall-ms vs-flat-ms
flatwall=$(wall "${inflat[@]}")
printf '%-22s %8.4f %8s %10s\n' "flat folder" "$(cpu "${inflat[@]}")" "$flatwall" -
mv "$work/ls-R" "$tree/ls-R"
w=$(wall "${intree[@]}")
printf '%-22s %8.4f %8s %10.2f\n' "tree with ls-R" "$(cpu "${intree[@]}")" "$w" \
  "$(awk -v a="$w" -v b="$flatwall" 'BEGIN { print a - b }')"
rm "$tree/ls-R"
w=$(wall "${intree[@]}")
printf '%-22s %8.4f %8s %10.2f\n' "tree without ls-R" "$(cpu "${intree[@]}")" "$w" \
  "$(awk -v a="$w" -v b="$flatwall" 'BEGIN { print a - b }')"
if command -v kpsewhich >/dev/null; then
  t0=$(date +%s%N)
  for _ in $(seq 20); do kpsewhich -var-value=TEXMF >/dev/null; done
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" \
    'BEGIN { printf "kpsewhich -var-value=TEXMF (asked once by a run without TROVIXTREES): %.2f ms\n", (b - a) / 20 / 1e6 }'
fi
