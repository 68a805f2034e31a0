#!/usr/bin/env python3
"""Writes image_page.pdf beside this script. Page 1: an A4 page of pictures drawn the ways a page
can hold them (a JPEG upright and turned by 30 degrees, a Flate RGB picture sheared, an RGB
picture with a soft mask, an 8-bit grey picture), over a light frame. Page 2: 2 x 3 inches,
coloured to its edges, with one picture. The EMF tests open the EMF output in other programs and
compare with our own bitmap of the page. Needs numpy and PIL."""
import io
import os
import zlib

import numpy as np
from PIL import Image
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def photo(w, h, seed):
    """Smooth colour fields with some texture: compresses as a photograph does."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w] / float(max(w, h))
    chans = []
    for c in range(3):
        a, b, p = rng.uniform(2, 9, 3)
        v = 0.5 + 0.3 * np.sin(a * x + p) * np.cos(b * y - p) + 0.2 * np.sin((a + b) * (x + y))
        chans.append(v)
    img = np.stack(chans, axis=-1) + rng.normal(0, 0.015, (h, w, 3))
    # A dark disc and a light bar, so that placement errors show.
    disc = (x - 0.3) ** 2 + (y - 0.35) ** 2 < 0.02
    img[disc] = [0.1, 0.1, 0.3]
    img[(y > 0.5) & (y < 0.55)] = [0.95, 0.9, 0.2]
    return (np.clip(img, 0, 1) * 255).astype(np.uint8)


def stream(dictionary, data):
    return b"<< " + dictionary.encode() + b" /Length %d >>\nstream\n" % len(data) + data + \
        b"\nendstream"


def main():
    jpeg_pixels = photo(480, 320, 1)
    buf = io.BytesIO()
    Image.fromarray(jpeg_pixels).save(buf, "JPEG", quality=80)
    rgb = photo(200, 200, 2)
    masked = photo(180, 120, 3)
    yy, xx = np.mgrid[0:120, 0:180]
    alpha = (255 * np.clip(1.2 - np.hypot(xx - 90, yy - 60) / 75, 0, 1)).astype(np.uint8)
    grey = photo(150, 200, 4).mean(axis=2).astype(np.uint8)

    objs = {}
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = b"<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 >>"
    objs[5] = stream("/Type /XObject /Subtype /Image /Width 480 /Height 320 "
                     "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                     buf.getvalue())
    objs[6] = stream("/Type /XObject /Subtype /Image /Width 200 /Height 200 "
                     "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                     zlib.compress(rgb.tobytes()))
    objs[7] = stream("/Type /XObject /Subtype /Image /Width 180 /Height 120 "
                     "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
                     "/SMask 8 0 R", zlib.compress(masked.tobytes()))
    objs[8] = stream("/Type /XObject /Subtype /Image /Width 180 /Height 120 "
                     "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                     zlib.compress(alpha.tobytes()))
    objs[9] = stream("/Type /XObject /Subtype /Image /Width 150 /Height 200 "
                     "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                     zlib.compress(grey.tobytes()))
    content = b"\n".join([
        b"0.85 0.9 1 rg 20 20 555 802 re f",
        b"0 0 0.5 RG 4 w 30 30 535 782 re S",
        # JPEG upright, top left
        b"q 240 0 0 160 50 640 cm /Im1 Do Q",
        # the same JPEG turned by 30 degrees about its lower left corner
        b"q 207.85 120 -80 138.56 370 540 cm /Im1 Do Q",
        # RGB sheared
        b"q 200 0 60 200 60 330 cm /Im2 Do Q",
        # RGB with a soft mask over a red band
        b"1 0 0 rg 330 420 220 30 re f",
        b"q 240 0 0 160 320 340 cm /Im3 Do Q",
        # grey, upright
        b"q 200 0 0 260 330 50 cm /Im4 Do Q",
        b"0 0.5 0 rg 60 80 200 180 re f",
    ]) + b"\n"
    objs[4] = stream("", content)
    objs[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
               b"/Resources << /XObject << /Im1 5 0 R /Im2 6 0 R /Im3 7 0 R /Im4 9 0 R >> >> >>")
    # Page 2: 2 x 3 inches, coloured to its edges, so a reader's idea of its size shows.
    objs[11] = stream("", b"0.9 0.5 0.2 rg 0 0 144 216 re f q 100 0 0 60 22 130 cm /Im2 Do Q\n")
    objs[10] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 216] /Contents 11 0 R "
                b"/Resources << /XObject << /Im2 6 0 R >> >> >>")
    out = pdf_file(objs)
    with open(os.path.join(HERE, "image_page.pdf"), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
