#!/usr/bin/env bash
# The render tool's files read back by independent programs: BMP size and pixels per metre,
# JPEG quality and size (ImageMagick), TIFF size, resolution and page count (tiffinfo), EMF
# read by emf2svg-conv; exit status and message on failure.
set -u
render=$1
data=$2/devices
source "$(dirname "$0")/check.sh"
for tool in identify convert tiffinfo emf2svg-conv rsvg-convert python3; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# BMP width, height and both pixels-per-metre fields, read from the header by python.
bmp_header() {
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(54); print(*struct.unpack_from("<iiHHIIii", d, 18)[0:2], *struct.unpack_from("<ii", d, 38))' "$1"
}
for case in "72 816 1056 2836" "150 1700 2200 5907" "300 3400 4400 11812"; do
  set -- $case
  mkdir -p "$out/bmp$1" && "$render" --dpi $1 --range 1 "$data/letter3.pdf" "$out/bmp$1"
  check "BMP header at $1 dpi" "$2 $3 $4 $4" "$(bmp_header "$out/bmp$1/letter3_Page_1.bmp")"
  check "BMP size by identify at $1 dpi" "$2 $3" "$(identify -format '%w %h' "$out/bmp$1/letter3_Page_1.bmp")"
done
mkdir -p "$out/wide"
"$render" --dpi 2000 "$data/inch.pdf" "$out/wide"
check "pixels per metre past 16 bits" "2667 2667 78741 78741" "$(bmp_header "$out/wide/inch_Page_1.bmp")"

mkdir -p "$out/jpeg"
"$render" --format jpeg --dpi 150 --range 2 "$data/letter3.pdf" "$out/jpeg"
check "JPEG quality and size" "90 1700 2200" "$(identify -format '%Q %w %h' "$out/jpeg/letter3_Page_2.jpeg")"

mkdir -p "$out/tiff" "$out/multi"
"$render" --format tiff --dpi 150 --range 3 "$data/letter3.pdf" "$out/tiff"
info=$(tiffinfo "$out/tiff/letter3_Page_3.tiff" 2>&1)
check "TIFF size" "Image Width: 1275 Image Length: 1650" "$(grep -o 'Image Width: [0-9]* Image Length: [0-9]*' <<<"$info")"
check "TIFF resolution" "Resolution: 150, 150 pixels/inch" "$(grep -o 'Resolution: .*' <<<"$info")"
"$render" --format multitiff --dpi 72 --range 3,1,3 "$data/letter3.pdf" "$out/multi"
info=$(tiffinfo "$out/multi/letter3.tiff" 2>&1)
check "multi-page TIFF page count" 3 "$(grep -c 'TIFF Directory' <<<"$info")"
check "multi-page TIFF resolution" "Resolution: 72, 72 pixels/inch" "$(grep -o 'Resolution: .*' <<<"$info" | sort -u)"
# Pages in range order: page 3 has a blue block near the top, page 1 a red one near the bottom.
colours=""
for frame in 0 1 2; do
  colours+="$(convert "$out/multi/letter3.tiff[$frame]" -format '%[pixel:p{400,142}]/%[pixel:p{150,672}] ' info:)"
done
check "multi-page TIFF in range order" "blue/white white/red blue/white " \
  "$(sed 's/srgb(255,0,0)/red/g; s/srgb(0,0,255)/blue/g; s/srgb(255,255,255)/white/g' <<<"$colours")"

mkdir -p "$out/emf"
"$render" --format emf --dpi 150 --range 1 "$data/letter3.pdf" "$out/emf"
emf2svg-conv -i "$out/emf/letter3_Page_1.emf" -o "$out/emf/page.svg" >/dev/null 2>&1
check "EMF read by emf2svg-conv" 0 $?
check "EMF as SVG has content" 1 "$([[ -s "$out/emf/page.svg" ]] && echo 1 || echo 0)"
# The EMF drawn by other programs (emf2svg-conv, then rsvg-convert) against our BMP of the same
# page: PSNR of at least 30 dB. emf2svg-conv draws no even-odd fill, clip or opacity and closes
# every stroked path, so the pages compared are fills under nested and turned transforms.
for page in 7 10; do
  "$render" --format emf --dpi 150 --range $page "$data/features.pdf" "$out/emf"
  "$render" --format bmp --dpi 150 --range $page "$data/features.pdf" "$out/emf"
  read -r w h < <(python3 "$(dirname "$0")/image_diff.py" size "$out/emf/features_Page_$page.bmp")
  emf2svg-conv -i "$out/emf/features_Page_$page.emf" -o "$out/emf/p.svg" >/dev/null 2>&1
  rsvg-convert -w "$w" -h "$h" "$out/emf/p.svg" -o "$out/emf/p.png"
  convert "$out/emf/p.png" -background white -flatten "$out/emf/p.ppm"
  read -r psnr _ < <(python3 "$(dirname "$0")/image_diff.py" "$out/emf/features_Page_$page.bmp" "$out/emf/p.ppm")
  check "EMF page $page as others draw it is close to our BMP ($psnr dB)" 1 "$(awk -v v="$psnr" 'BEGIN { print (v >= 30) }')"
done

# Failures: exit status 1 and the exception's class and message.
msg=$("$render" "$data/missing.pdf" "$out" 2>&1)
check "missing file" "1 EFileNotFound: File Not Found" "$? $msg"
msg=$("$render" "$data/huge.pdf" "$out" 2>&1)
check "page too large" "1 ExOutofMemory: Out of Memory" "$? $msg"
msg=$("$render" "$data/letter3.pdf" "$out/no/such/folder" 2>&1)
check "missing output folder" "1 EFOpenError" "$? ${msg%%:*}"
msg=$("$render" --range 9 "$data/letter3.pdf" "$out" 2>&1)
check "bad range" "1 EInvalidPageError" "$? ${msg%%:*}"
msg=$("$render" --dpi 72 "$data/../security/r3_128_user.pdf" "$out/pw" 2>&1)
check "password needed" "1 ExPasswordRequired: Encrypted PDF: Password required for loading" "$? $msg"
mkdir -p "$out/pw"
"$render" --dpi 72 --password user --range 1 "$data/../security/r3_128_user.pdf" "$out/pw"
check "password given" "0 r3_128_user_Page_1.bmp" "$? $(ls "$out/pw")"
"$render" --format gif "$data/letter3.pdf" "$out" 2>/dev/null
check "unknown format" 2 $?
msg=$("$render" --time --dpi 72 --range 1-2 "$data/letter3.pdf" "$out" 2>&1)
check "timing lines" 2 "$(grep -cE '^page [0-9]+: record [0-9.]+ ms, playback [0-9.]+ ms, write [0-9.]+ ms$' <<<"$msg")"
# --first: the first pages, every page of a shorter file.
for first in 2 50; do
  msg=$("$render" --time --dpi 72 --first $first "$data/letter3.pdf" "$out" 2>&1)
  check "--first $first" "$((first < 3 ? first : 3))" "$(grep -c '^page ' <<<"$msg")"
done
"$render" --first 0 "$data/letter3.pdf" "$out" 2>/dev/null
check "--first 0" 2 $?
# The speed switches: without pipelining or direct playback the files are the same bytes; without
# the glyph mask cache the same files, differing only in antialiasing.
for switch in "" --no-pipeline --no-pages-at-once --via-emf --no-glyph-cache; do
  mkdir -p "$out/switch$switch"
  "$render" $switch --dpi 72 --range 2-3,1 "$data/mixed_pages.pdf" "$out/switch$switch"
  check "$switch files" "0 mixed_pages_Page_1.bmp mixed_pages_Page_2.bmp mixed_pages_Page_3.bmp" \
    "$? $(ls "$out/switch$switch" | tr '\n' ' ' | sed 's/ $//')"
done
for switch in --no-pipeline --no-pages-at-once --via-emf; do
  check "$switch bytes" "" "$(diff -r "$out/switch" "$out/switch$switch")"
done
# Pages at once with room for one page only: the same bytes.
mkdir -p "$out/onepage"
"$render" --pages-in-flight-bytes 1 --dpi 72 --range 2-3,1 "$data/mixed_pages.pdf" "$out/onepage"
check "one page in flight" "0 " "$? $(diff -r "$out/switch" "$out/onepage")"
"$render" --pages-in-flight-bytes x "$data/letter3.pdf" "$out" 2>/dev/null
check "--pages-in-flight-bytes x" 2 $?
[[ $failures -eq 0 ]]
