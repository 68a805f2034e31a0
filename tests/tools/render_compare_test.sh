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
source "$(dirname "$0")/page_compare.sh"
threshold=30
deliberate=" width0 thin_stroke "
"$render" --dpi 150 "$data/features.pdf" "$out" || exit 1
while read -r page name; do
  [[ "$page" == \#* ]] && continue
  compare_with_peers "$out/features_Page_$page.bmp" "$data/features.pdf" "$page" "$out"
  verdict=1
  [[ "$deliberate" == *" $name "* ]] && verdict=deliberate
  judge_page "page $page $name" "$verdict"
done < "$data/features.txt"
[[ $failures -eq 0 ]]
