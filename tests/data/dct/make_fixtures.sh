#!/bin/sh
# Makes the JPEG decoder's fixtures: JPEG files written by cjpeg (and by ImageMagick and libjpeg
# for four-component data) and, beside each, the samples libjpeg-turbo decodes from it with the
# accurate integer transform and upsampling by replication (djpeg -dct int -nosmooth).
# Needs python3, cjpeg/djpeg, ImageMagick's convert and a C compiler with libjpeg.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A synthetic photograph: smooth waves, a ramp, hard checker edges and noise.
python3 - "$work" <<'PY'
import math, random, sys
out = sys.argv[1]
def image(w, h, seed):
    random.seed(seed)
    d = bytearray()
    for y in range(h):
        for x in range(w):
            r = 128 + 100 * math.sin(x / 7.0) * math.cos(y / 5.0)
            g = 255 * x / max(1, w - 1)
            b = 255 if (x // 8 + y // 8) % 2 else 30
            n = random.randint(-20, 20)
            d += bytes(max(0, min(255, int(v) + n)) for v in (r, g, b))
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(d)
for w, h in ((64, 48), (17, 9), (33, 21)):
    open("%s/src_%dx%d.ppm" % (out, w, h), "wb").write(image(w, h, w * h))
# Raw CMYK samples for the four-component cases.
random.seed(7)
w, h = 40, 24
d = bytearray()
for y in range(h):
    for x in range(w):
        d += bytes((x * 6 % 256, y * 10 % 256, (x + y) * 4 % 256, 255 - x * 3 - random.randint(0, 30)))
open("%s/src_40x24.cmyk" % out, "wb").write(bytes(d))
PY

cat > "$work/separate.scans" <<'S'
0;
1;
2;
S
cat > "$work/bands.scans" <<'S'
0,1,2: 0-0, 0, 1;
0: 1-9, 0, 2;
0: 10-63, 0, 2;
2: 1-63, 0, 0;
1: 1-63, 0, 0;
0: 1-63, 2, 1;
0,1,2: 0-0, 1, 0;
0: 1-63, 1, 0;
S

src=$work/src_64x48.ppm
make() { # name, source, cjpeg options...
  name=$1; in=$2; shift 2
  cjpeg "$@" -outfile "$name.jpg" "$in"
  djpeg -dct int -nosmooth -outfile "$name.pnm" "$name.jpg"
}
make gray "$src" -grayscale -quality 80
make gray_progressive "$src" -grayscale -progressive
make ycc444 "$src" -sample 1x1
make ycc422 "$src" -sample 2x1
make ycc420 "$src" -sample 2x2
make ycc420_q100 "$src" -sample 2x2 -quality 100
make ycc440 "$src" -sample 1x2
make odd_17x9 "$work/src_17x9.ppm" -sample 2x2
make odd_33x21_progressive "$work/src_33x21.ppm" -progressive -sample 2x1
make progressive "$src" -progressive
make progressive_444 "$src" -progressive -sample 1x1 -quality 95
make progressive_bands "$src" -scans "$work/bands.scans"
make separate_scans "$src" -scans "$work/separate.scans"
make restart_rows "$src" -restart 1
make restart_blocks "$src" -restart 3B -sample 1x1
make restart_progressive "$src" -progressive -restart 2B
make rgb "$src" -rgb -sample 1x1
make optimized "$src" -optimize
cjpeg -arithmetic -outfile arithmetic.jpg "$src"

cc -O2 -o "$work/jpeg_raw" jpeg_raw.c -ljpeg
# The YCbCr files also as libjpeg's untransformed components: the colour transform adds up to
# about 1.8 times the chroma rounding, so the decoder's own samples are compared before it.
for f in ycc444 ycc422 ycc420 ycc420_q100 ycc440 odd_17x9 odd_33x21_progressive progressive \
    progressive_444 progressive_bands separate_scans restart_rows restart_blocks \
    restart_progressive optimized; do
  "$work/jpeg_raw" raw "$f.jpg" "$f.ycc"
done

# Four components: ImageMagick writes CMYK data with the YCCK transform; libjpeg writes plain
# CMYK. djpeg cannot write CMYK samples, so the helper decodes them raw through libjpeg.
convert "$src" -colorspace CMYK -quality 85 cmyk_ycck_im.jpg
"$work/jpeg_raw" encode "$work/src_40x24.cmyk" 40 24 0 cmyk_plain.jpg
"$work/jpeg_raw" encode "$work/src_40x24.cmyk" 40 24 1 cmyk_ycck.jpg
for f in cmyk_ycck_im cmyk_plain cmyk_ycck; do "$work/jpeg_raw" decode "$f.jpg" "$f.cmyk"; done
