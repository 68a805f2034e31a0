#!/usr/bin/env bash
# Pages in composite (CID-keyed) fonts as the program writes them (BMP at 150 dpi) against
# mutool and pdftoppm at exactly the same pixel size: the better PSNR must reach 25 dB, and the
# page must carry about as much ink as mutool's (white paper scores well even when the text is
# missing). The pages: cairo's Identity-H TrueType and CFF fixtures (tests/data/fonts/cid), and
# from the shared corpus when it is present a Chinese page (CFF and TrueType CID fonts) and two
# Japanese ones (a TrueType CID font; a CFF CID font with a character beyond 16 bits).
# Known differences the bound absorbs: the Chinese page fills its text with a pattern, which
# the program does not draw (the text comes out black), and its watermark is missing.
#   cid_render_test.sh PDFRENDER DATA_DIR CORPUS_DIR
set -u
render=$1
data=$2/fonts/cid
corpus=$3/pdf
source "$(dirname "$0")/page_compare.sh"
threshold=25

files=("$data/identity_truetype.pdf" "$data/identity_cff.pdf")
for f in issue19360.pdf issue2884_reduced.pdf issue16176.pdf; do
  [[ -f "$corpus/$f" ]] && files+=("$corpus/$f")
done

for pdf in "${files[@]}"; do
  compare_page "$render" "$pdf" 150 "$out" || exit 1
  python3 -c 'import sys; w, h = map(int, sys.argv[1:]); sys.stdout.buffer.write(b"P6 %d %d 255\n" % (w, h) + b"\xff" * (w * h * 3))' \
    "$page_w" "$page_h" >"$out/white.ppm"
  read -r _ ink _ < <($page_diff "$ours" "$out/white.ppm")
  read -r _ muink _ < <($page_diff "$out/mu.ppm" "$out/white.ppm")
  inked=$(awk -v i="$ink" -v m="$muink" 'BEGIN { print (i >= 0.6 * m && i <= 1.6 * m) }')
  judge_page "$(basename "$pdf" .pdf)" "$inked" ", ink $ink% (mutool $muink%)"
done
[[ $failures -eq 0 ]]
