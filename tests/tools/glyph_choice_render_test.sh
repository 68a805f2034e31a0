#!/usr/bin/env bash
# The glyph-choice pages (tests/data/fonts/choice: TrueType glyphs by name, a symbolic Type 1
# font's own encoding, a CID-keyed CFF filed as Type1C, widths from the program, installed fonts
# by style and for Japanese, styles only a name spells, a space named .notdef) as
# the program writes them (BMP at 72 dpi) against mutool and pdftoppm at exactly the same pixel
# size: the better PSNR must reach the page's bound, and the page must carry about as much ink
# as the better peer's (white paper scores well even when the text is missing). The peers keep
# "Times-Roman,Bold" regular, so installed.pdf is held against their rendering of
# installed_reference.pdf, which names the standard fonts its styles stand for; name_styles.pdf
# likewise (mutool keeps "Times,Bold" regular, pdftoppm draws it bold). no_widths.pdf
# has a lower bound: mutool measures even the space by the program where Helvetica's metrics
# give it (pdftoppm stacks the glyphs those metrics lack); installed.pdf too, as mutool draws
# Japanese in a Mincho face and pdftoppm places the installed faces a little apart.
set -u
render=$1
data=$2/fonts/choice
source "$(dirname "$0")/page_compare.sh"
ink_of() {
  python3 -c 'import sys; w, h = map(int, sys.argv[1:]); sys.stdout.buffer.write(b"P6 %d %d 255\n" % (w, h) + b"\xff" * (w * h * 3))' \
    "$page_w" "$page_h" >"$out/white.ppm"
  read -r _ ink _ < <($page_diff "$1" "$out/white.ppm")
  echo "$ink"
}
for entry in truetype_names:28 type1_symbolic:28 cid_cff:28 no_widths:22 installed:20 \
  name_styles:28 notdef_space:28; do
  name=${entry%%:*}
  threshold=${entry##*:}
  reference="$data/$name.pdf"
  [[ -f "$data/${name}_reference.pdf" ]] && reference="$data/${name}_reference.pdf"
  compare_page "$render" "$data/$name.pdf" 72 "$out" "$reference" || exit 1
  peer="$out/mu.ppm"
  awk -v a="$pp_psnr" -v b="$mu_psnr" 'BEGIN { exit !(a > b) }' && peer="$out/pp.ppm"
  ink=$(ink_of "$ours")
  peerink=$(ink_of "$peer")
  inked=$(awk -v i="$ink" -v m="$peerink" 'BEGIN { print (i >= 0.8 * m && i <= 1.25 * m) }')
  judge_page "$name" "$inked" ", ink $ink% (better peer $peerink%)"
done
[[ $failures -eq 0 ]]
