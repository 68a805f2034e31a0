# Sourced by the render comparison tests. compare_page RENDER PDF DPI OUT [REFERENCE] renders
# page 1 of PDF with the program (BMP at DPI, into OUT) and compares it with mutool draw and
# pdftoppm rendering REFERENCE (PDF unless given) at exactly the same pixel size through
# image_diff.py. Sets ours (the BMP), page_w, page_h,
# mu_psnr, mu_far, pp_psnr, pp_far (PSNR in dB, share of pixels far apart in percent) and
# best_psnr; returns 1 when the program fails. judge_page then reports that comparison.
# Sourcing skips the test (exit 0) when a tool is missing, and gives a temporary folder `out`,
# removed at exit, and `failures`=0.
page_diff="python3 $(dirname "${BASH_SOURCE[0]}")/image_diff.py"
for tool in mutool pdftoppm python3; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0

compare_page() {
  local render=$1 pdf=$2 dpi=$3 out=$4 reference=${5:-$2} name
  name=$(basename "$pdf" .pdf)
  "$render" --dpi "$dpi" --range 1 "$pdf" "$out" || return 1
  ours="$out/$name/${name}_Page_1.bmp"
  [[ -f "$ours" ]] || ours="$out/${name}_Page_1.bmp"
  compare_with_peers "$ours" "$reference" 1 "$out"
}

# compare_with_peers OURS PDF PAGE OUT compares the program's picture OURS of page PAGE with
# mutool's and pdftoppm's at its pixel size (their pictures go to OUT/mu.ppm and OUT/pp.ppm) and
# sets page_w, page_h and the figures as compare_page does.
compare_with_peers() {
  local ours=$1 pdf=$2 page=$3 out=$4
  read -r page_w page_h < <($page_diff size "$ours")
  mutool draw -q -F pnm -c rgb -w "$page_w" -h "$page_h" -f -o "$out/mu.ppm" "$pdf" "$page" \
    2>/dev/null
  pdftoppm -r 72 -scale-to-x "$page_w" -scale-to-y "$page_h" -f "$page" -l "$page" -singlefile \
    "$pdf" "$out/pp" 2>/dev/null
  if [[ "$($page_diff size "$out/pp.ppm")" != "$page_w $page_h" ]]; then
    # A turned page: pdftoppm takes the sizes before turning.
    pdftoppm -r 72 -scale-to-x "$page_h" -scale-to-y "$page_w" -f "$page" -l "$page" \
      -singlefile "$pdf" "$out/pp" 2>/dev/null
  fi
  read -r mu_psnr mu_far _ < <($page_diff "$ours" "$out/mu.ppm")
  read -r pp_psnr pp_far _ < <($page_diff "$ours" "$out/pp.ppm")
  best_psnr=$(awk -v a="$mu_psnr" -v b="$pp_psnr" 'BEGIN { print (a > b ? a : b) }')
}

# judge_page NAME [PASSED [DETAILS]]: prints the last comparison as "ok: ..." when best_psnr
# reaches $threshold and PASSED (the test's own further condition, 1 when omitted) is 1, as
# "deliberate: ..." when PASSED is "deliberate" (a known difference, exempt from the bound), else
# as "FAILED: ..." and counts it in failures. DETAILS is appended to the printed line.
judge_page() {
  local name=$1 passed=${2:-1} details=${3:-}
  local line="$name ${page_w}x$page_h: mutool $mu_psnr dB ($mu_far% far), pdftoppm $pp_psnr dB ($pp_far% far)$details"
  if [[ $passed == deliberate ]]; then
    echo "deliberate: $line"
  elif [[ $passed == 1 ]] && awk -v v="$best_psnr" -v t="$threshold" 'BEGIN { exit !(v >= t) }'; then
    echo "ok: $line"
  else
    echo "FAILED: $line"
    failures=$((failures + 1))
  fi
}
