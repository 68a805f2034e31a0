#!/bin/sh
# Makes the JPEG fixtures of the graphics tests (the reference metafiles are written by the
# tests themselves). Needs cjpeg (libjpeg-turbo-progs) and python3.
set -e
cd "$(dirname "$0")"
# A progressive gray JPEG of 512 × 512 pixels, the damage test repeats one of its scans.
python3 -c "
import sys
w = h = 512
sys.stdout.buffer.write(b'P5 %d %d 255\n' % (w, h) + bytes((x + y) // 4 for y in range(h) for x in range(w)))
" | cjpeg -progressive -quality 60 > progressive.jpg
