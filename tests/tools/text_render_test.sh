#!/usr/bin/env bash
# The text pages (tests/data/text: embedded Type 1, CFF and TrueType programs, and the standard
# 14 fonts not embedded) as the program writes them (BMP at 72 dpi) against mutool and pdftoppm
# at exactly the same pixel size: the better PSNR must reach 25 dB. Deliberate differences the
# bound absorbs: glyphs are hinted at 50 pixels or more and scaled; stroked text (render modes
# 1, 2, 5, 6) uses a pen of a tenth of the line width; fonts not embedded are drawn with the
# installed clones of the standard families (what mutool uses too).
set -u
render=$1
data=$2/text
diff="python3 $(dirname "$0")/image_diff.py"
threshold=25
for tool in mutool pdftoppm python3; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
for name in text_type1 text_cff text_truetype text_base14; do
  "$render" --dpi 72 "$data/$name.pdf" "$out" || exit 1
  ours="$out/$name/${name}_Page_1.bmp"
  [[ -f "$ours" ]] || ours="$out/${name}_Page_1.bmp"
  read -r w h < <($diff size "$ours")
  mutool draw -q -F pnm -c rgb -w "$w" -h "$h" -f -o "$out/mu.ppm" "$data/$name.pdf" 1 2>/dev/null
  pdftoppm -r 72 -scale-to-x "$w" -scale-to-y "$h" -f 1 -l 1 -singlefile "$data/$name.pdf" \
    "$out/pp" 2>/dev/null
  read -r a afar _ < <($diff "$ours" "$out/mu.ppm")
  read -r b bfar _ < <($diff "$ours" "$out/pp.ppm")
  best=$(awk -v a="$a" -v b="$b" 'BEGIN { print (a > b ? a : b) }')
  line="$name ${w}x$h: mutool $a dB ($afar% far), pdftoppm $b dB ($bfar% far)"
  if awk -v v="$best" -v t="$threshold" 'BEGIN { exit !(v >= t) }'; then
    echo "ok: $line"
  else
    echo "FAILED: $line"
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]]
