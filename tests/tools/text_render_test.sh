#!/usr/bin/env bash
# The text pages (tests/data/text: embedded Type 1, CFF and TrueType programs, and the standard
# 14 fonts not embedded) as the program writes them (BMP at 72 dpi) against mutool and pdftoppm
# at exactly the same pixel size: the better PSNR must reach 25 dB. Deliberate differences the
# bound absorbs: stroked text (render modes 1, 2, 5, 6) uses a pen of a tenth of the line
# width; fonts not embedded are drawn with the installed clones of the standard families (what mutool uses too).
set -u
render=$1
data=$2/text
source "$(dirname "$0")/page_compare.sh"
threshold=25
for name in text_type1 text_cff text_truetype text_base14; do
  compare_page "$render" "$data/$name.pdf" 72 "$out" || exit 1
  judge_page "$name"
done
[[ $failures -eq 0 ]]
