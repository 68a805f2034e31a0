#!/usr/bin/env bash
# Each page of the drawing fixtures as the program writes it (BMP at 150 dpi) against mutool and
# pdftoppm rendering the same page at exactly the same pixel size: the better PSNR must reach
# 30 dB. Deliberate differences, exempt from the bound:
#   width0          a width-0 line is one device pixel wide and smoothed like every other line;
#                   mutool draws it lighter, pdftoppm unsmoothed (29 dB against mutool)
#   thin_stroke     so is a line narrower than one device pixel: mutool draws it at its own
#                   width, lighter, pdftoppm one pixel wide on whole pixels (28 dB against mutool)
set -u
render=$1
data=$2/devices
diff="python3 $(dirname "$0")/image_diff.py"
threshold=30
deliberate=" width0 thin_stroke "
for tool in mutool pdftoppm python3; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$render" --dpi 150 "$data/features.pdf" "$out" || exit 1
failures=0
while read -r page name; do
  [[ "$page" == \#* ]] && continue
  ours="$out/features_Page_$page.bmp"
  read -r w h < <($diff size "$ours")
  mutool draw -q -F pnm -c rgb -w "$w" -h "$h" -f -o "$out/mu.ppm" "$data/features.pdf" \
    "$page" 2>/dev/null
  pdftoppm -r 72 -scale-to-x "$w" -scale-to-y "$h" -f "$page" -l "$page" -singlefile \
    "$data/features.pdf" "$out/pp" 2>/dev/null
  if [[ "$($diff size "$out/pp.ppm")" != "$w $h" ]]; then
    # A turned page: pdftoppm takes the sizes before turning.
    pdftoppm -r 72 -scale-to-x "$h" -scale-to-y "$w" \
      -f "$page" -l "$page" -singlefile "$data/features.pdf" "$out/pp" 2>/dev/null
  fi
  read -r a afar _ < <($diff "$ours" "$out/mu.ppm")
  read -r b bfar _ < <($diff "$ours" "$out/pp.ppm")
  best=$(awk -v a="$a" -v b="$b" 'BEGIN { print (a > b ? a : b) }')
  line="page $page $name ${w}x$h: mutool $a dB ($afar% far), pdftoppm $b dB ($bfar% far)"
  if [[ "$deliberate" == *" $name "* ]]; then
    echo "deliberate: $line"
  elif awk -v v="$best" -v t="$threshold" 'BEGIN { exit !(v >= t) }'; then
    echo "ok: $line"
  else
    echo "FAILED: $line"
    failures=$((failures + 1))
  fi
done < "$data/features.txt"
[[ $failures -eq 0 ]]
