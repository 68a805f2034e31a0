#!/usr/bin/env python3
"""Writes the small PDF files the image-output tests render (run from anywhere; the files land
beside this script). Each page shows one drawing feature; references come from mutool and
pdftoppm at test time, so only the PDFs are kept."""
import os
import subprocess
import zlib
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def write_pdf(name, pages, extra_objects=()):
    """pages: list of dicts with 'box' (4 numbers), optional 'crop' (4 numbers), 'content'
    (bytes), 'rotate',
    'resources' (text of a dictionary referring to objects by number). extra_objects: list of
    (number, bytes) written verbatim (numbers from 100 on)."""
    objs = {}
    kids = []
    n = 3
    for p in pages:
        page_num = n
        n += 1
        entries = ["/Type /Page", "/Parent 2 0 R",
                   "/MediaBox [%s]" % " ".join(str(v) for v in p["box"])]
        if "crop" in p:
            entries.append("/CropBox [%s]" % " ".join(str(v) for v in p["crop"]))
        if "rotate" in p:
            entries.append("/Rotate %d" % p["rotate"])
        if "resources" in p:
            entries.append("/Resources " + p["resources"])
        if p.get("content") is not None:
            content_num = n
            n += 1
            data = p["content"]
            objs[content_num] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
            entries.append("/Contents %d 0 R" % content_num)
        objs[page_num] = ("<< " + " ".join(entries) + " >>").encode()
        kids.append(page_num)
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = ("<< /Type /Pages /Kids [%s] /Count %d >>" %
               (" ".join("%d 0 R" % k for k in kids), len(kids))).encode()
    for num, data in extra_objects:
        objs[num] = data
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(pdf_file(objs))


def star(cx, cy, r):
    import math
    pts = []
    for i in range(5):
        a = math.pi / 2 + i * 4 * math.pi / 5
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    s = "%.2f %.2f m " % pts[0] + " ".join("%.2f %.2f l" % p for p in pts[1:]) + " h"
    return s


LETTER = [0, 0, 612, 792]
SMALL = [0, 0, 200, 200]

# Three Letter pages, each with its own coloured block.
write_pdf("letter3.pdf", [
    {"box": LETTER, "content": b"1 0 0 rg 72 72 200 100 re f"},
    {"box": LETTER, "content": b"0 0.6 0 rg 72 300 200 100 re f"},
    {"box": LETTER, "content": b"0 0 1 rg 300 600 200 100 re f"},
])

# One inch square: a high resolution still fits in memory.
write_pdf("inch.pdf", [{"box": [0, 0, 72, 72], "content": b"0 0 0 rg 10 10 20 20 re f"}])

# Pages that measure oddly: far too large, turned by 45 degrees, no contents, a tree that
# promises more pages than it holds.
write_pdf("huge.pdf", [{"box": [0, 0, 1000000, 1000000], "content": b"0 0 0 rg 0 0 10 10 re f"}])
write_pdf("rotate45.pdf", [{"box": [0, 0, 100, 200], "rotate": 45,
                            "content": b"0 0 0 rg 10 10 20 20 re f"}])
write_pdf("blank.pdf", [{"box": [0, 0, 144, 216]}])
# A crop box reaching past the media on every side: the page shows the media only, blue from
# edge to edge; the red beside the media lies outside what is shown.
write_pdf("crop_past_media.pdf", [{"box": [0, 0, 100, 50], "crop": [-50, -20, 300, 200],
                                   "content": b"0 0 1 rg 0 0 100 50 re f 1 0 0 rg 100 0 50 50 re f"}])

# A normal page, then one far too large: a multi-page TIFF stopped by the second is still whole.
write_pdf("then_huge.pdf", [{"box": [0, 0, 72, 72], "content": b"0 0 1 rg 10 10 20 20 re f"},
                            {"box": [0, 0, 1000000, 1000000], "content": b"0 0 10 10 re f"}])

# Drawing values no renderer should choke on: negative, huge, tiny and not-a-number sizes,
# singular matrices, dashes that would split a line into millions of pieces, deep saves.
damaged = [
    b"-5 w 0 0 m 100 100 l S",
    b"1e30 1e30 m 1e38 0 l S 1e38 1e38 1e30 1e30 re f",
    b"0 0 0 0 0 0 cm 0 0 10 10 re f 1 0 0 1 0 0 cm 0 0 10 10 re W n",
    b"[0.0001] 0 d 0 0 m 1000 0 l 1000 1000 l S",
    b"[0 0] 0 d 1 w 0 0 m 100 0 l S",
    b"1000000 w 1 J 0 0 m 100 100 l S",
    b"0.00001 0 0 0.00001 0 0 cm [1] 0 d 0 0 m 100000000 0 l S",
    b"1e-30 w [0.5] 0 d 0 0 m 200 200 l S",
    b"q " * 5000 + b"0 0 10 10 re f",
    b"nan nan m 10 10 l S 2 -1 0.5 rg 0 0 50 50 re f",
]
write_pdf("damaged.pdf", [{"box": SMALL, "content": c} for c in damaged])

# The drawing features, one per page, compared with other renderers.
form_clipped = (b"<< /Type /XObject /Subtype /Form /BBox [10 10 60 60] /Matrix [1 0 0 1 20 20]"
                b" /Length %d >>\nstream\n")
form_body = b"0 0 1 rg 0 0 100 100 re f 1 0 0 rg 30 30 20 20 re f"
form_unclipped = (b"<< /Type /XObject /Subtype /Form /BBox [0 0 40 40] /Matrix [2 0 0 1.5 20 20]"
                  b" /Length %d >>\nstream\n")
form_small = b"0 0.5 0 rg 5 5 60 30 re f"
gs = b"<< /GA << /Type /ExtGState /ca 0.5 /CA 0.3 >> >>"
# A form filling more than its box, drawn inside a clip of the page that its box overlaps.
form_in_clip = (b"<< /Type /XObject /Subtype /Form /BBox [10 10 190 190] /Length %d >>\nstream\n")
form_wide = b"1 0 0 rg 0 0 200 200 re f 0 0 1 rg 0 0 100 100 re f"
helvetica = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"


def circle(cx, cy, r):
    k = 0.5523 * r
    return ("%g %g m %g %g %g %g %g %g c %g %g %g %g %g %g c %g %g %g %g %g %g c "
            "%g %g %g %g %g %g c h" % (
                cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r,
                cx - k, cy + r, cx - r, cy + k, cx - r, cy, cx - r, cy - k, cx - k, cy - r,
                cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy)).encode()


stripes = b" ".join(b"0 %d 200 5 re" % y for y in range(0, 200, 10)) + b" f"
thin_lines = b" ".join(b"%d 40 m %d 800 l" % (x, x) for x in range(40, 800, 60)) + b" S"
features = [
    ("stars", SMALL, b"1 0 0 rg " + star(55, 100, 45).encode() + b" f 0 0 1 rg " +
     star(145, 100, 45).encode() + b" f*", None),
    ("joins_caps", SMALL,
     b"8 w 0 0 0 RG 0 j 0 J 20 20 m 50 60 l 80 20 l S 1 j 1 J 90 20 m 120 60 l 150 20 l S "
     b"2 j 2 J 20 90 m 50 130 l 80 90 l S 1 0 0 RG 0 J 30 160 m 170 160 l S "
     b"0 0 1 RG 1 J 30 180 m 170 180 l S 0 0.5 0 RG 2 J 30 140 m 170 140 l S", None),
    ("dashes", SMALL,
     b"0 0 0 RG 0.5 w [6 3] 0 d 20 30 m 180 30 l S 1 w [8 4] 2 d 20 70 m 180 70 l S "
     b"4 w [12 6] 0 d 20 110 m 180 110 l S 4 w [10] 0 d 20 150 m 180 150 l S", None),
    ("width0", SMALL, b"0 0 0 RG 0 w 20 20 m 180 180 l S 20 180 m 180 20 l S", None),
    ("beziers", SMALL,
     b"1 0 0 rg 20 20 m 20 120 180 120 180 20 c f 0 0 0 RG 3 w 20 150 m 60 200 140 100 180 150 c S",
     None),
    ("eoclip", SMALL, b"q " + star(100, 100, 90).encode() + b" W* n 0 0.5 1 rg 0 0 200 200 re f Q",
     None),
    ("nested_q", SMALL,
     b"q 1 0 0 1 50 50 cm 1 0 0 rg 0 0 40 40 re f q 0.70710678 0.70710678 -0.70710678 0.70710678 "
     b"60 0 cm 0 1 0 rg 0 0 40 40 re f q 0.5 0 0 2 40 0 cm 0 0 1 rg 0 0 40 40 re f Q Q "
     b"0 0 0 rg 0 90 40 10 re f Q 0.5 g 150 150 30 30 re f", None),
    ("form", SMALL, b"/F1 Do", "<< /XObject << /F1 100 0 R >> >>"),
    ("opacity", SMALL,
     b"/GA gs 1 0 0 rg 20 20 120 120 re f 0 0 1 rg 60 60 120 120 re f "
     b"0 0.6 0 RG 16 w 20 180 m 180 20 l S", "<< /ExtGState " + gs.decode() + " >>"),
    ("rotate90", [0, 0, 200, 100], b"1 0 0 rg 10 10 60 30 re f 0 0 1 rg 150 60 40 30 re f", None),
    ("rotate180", [0, 0, 200, 100], b"1 0 0 rg 10 10 60 30 re f 0 0 1 rg 150 60 40 30 re f", None),
    ("rotate270", [0, 0, 200, 100], b"1 0 0 rg 10 10 60 30 re f 0 0 1 rg 150 60 40 30 re f", None),
    ("no_contents", SMALL, None, None),
    ("wide", [0, 0, 14400, 72], b"1 0 0 rg 100 10 14200 52 re f 0 0 1 rg 7000 0 400 72 re f", None),
    ("clip_w", SMALL, b"q 20 20 m 180 20 l 100 180 l h W n 0 0.5 0 rg 0 0 200 200 re f Q", None),
    ("form_unclipped", SMALL, b"/F2 Do", "<< /XObject << /F2 101 0 R >> >>"),
    # A circle, a turned square and a star clipped with the nonzero rule.
    ("clip_w_shapes", SMALL,
     b"q " + circle(55, 145, 45) + b" W n 0 0 1 rg 0 90 110 110 re f Q "
     b"q 150 100 m 190 140 l 150 180 l 110 140 l h W n 0 0.6 0 rg 100 90 100 100 re f Q "
     b"q " + star(100, 45, 42).encode() + b" W n 1 0 0 rg 0 0 200 90 re f Q", None),
    ("form_in_clip", SMALL, b"q 40 40 120 120 re W n /F3 Do Q",
     "<< /XObject << /F3 102 0 R >> >>"),
    # Stripes through the outlines of text in render mode 7, then unclipped after the Q.
    ("text_clip", SMALL,
     b"q BT /F1 70 Tf 7 Tr 8 110 Td (CLIP) Tj ET 0 0 1 rg " + stripes + b" Q "
     b"q BT /F1 50 Tf 5 Tr 1 w 1 0 0 RG 20 30 Td (ab) Tj ET 0 0.6 0 rg 0 0 200 100 re f Q "
     b"0 0 0 rg 150 10 40 10 re f", helvetica),
    # A 1-unit pen under a scale that makes it half a pixel at 150 dpi.
    ("thin_stroke", SMALL,
     b"0.24 0 0 0.24 0 0 cm 1 w 0 0 0 RG " + thin_lines + b" 40 40 m 800 800 l S "
     b"[20 20] 0 d 40 780 m 800 40 l S", None),
    # Stroked text: the pen's width is in user space under a large text matrix, and the pen
    # strokes the box after the text with the state's width.
    ("stroked_text", SMALL,
     b"BT /F1 1 Tf 80 0 0 80 10 110 Tm 1 Tr 2 w 1 0 0 RG (Hg) Tj ET "
     b"BT /F1 30 Tf 2 Tr 1.5 w 0 0 1 RG 0 0 0 rg 10 50 Td (Bold) Tj ET "
     b"0 0.5 0 RG 140 10 50 30 re S", helvetica),
    # Path operators inside a text object: the text goes on from where it was.
    ("path_in_text", SMALL,
     b"BT /F1 30 Tf 20 120 Td (A) Tj 0 0 1 RG 3 w 150 20 m 190 60 l S (B) Tj 0 -40 Td "
     b"10 10 m 30 10 l n (C) Tj ET", helvetica),
]
pages = []
for name, box, content, res in features:
    page = {"box": box, "content": content}
    if name.startswith("rotate"):
        page["rotate"] = int(name[6:])
    if res:
        page["resources"] = res
    pages.append(page)
write_pdf("features.pdf", pages, [
    (100, form_clipped % len(form_body) + form_body + b"\nendstream"),
    (101, form_unclipped % len(form_small) + form_small + b"\nendstream"),
    (102, form_in_clip % len(form_wide) + form_wide + b"\nendstream"),
])
with open(os.path.join(HERE, "features.txt"), "w") as f:
    f.write("# page number and name of each page of features.pdf\n")
    for i, (name, *_rest) in enumerate(features, 1):
        f.write("%d %s\n" % (i, name))

# Pages written while the next is recorded: four pages of two sizes with text (Helvetica, drawn
# from the installed fonts) and two images, a JPEG and a deflated RGB one, each shared by
# several pages.
def gradient_jpeg():
    """A 64 x 48 gradient as a baseline JPEG file, encoded by ImageMagick."""
    ppm = b"P6 64 48 255\n" + bytes(v for y in range(48) for x in range(64)
                                    for v in (x * 4, y * 5, (x * y) % 256))
    return subprocess.run(["convert", "ppm:-", "-quality", "80", "jpeg:-"], input=ppm,
                          stdout=subprocess.PIPE, check=True).stdout


def text_lines(lines, x, y):
    ops = [b"BT /F1 11 Tf 13 TL %d %d Td" % (x, y)] + [b"(%s) '" % t.encode() for t in lines]
    return b"\n".join(ops + [b"ET"])


LINES = ["Pipelined output writes page n while page n+1 is recorded.",
         "The quick brown fox jumps over the lazy dog 0123456789.",
         "Sphinx of black quartz, judge my vow!"]
mixed_resources = "<< /Font << /F1 100 0 R >> /XObject << /Im1 101 0 R /Im2 102 0 R >> >>"
jpeg = gradient_jpeg()
rgb = zlib.compress(bytes(v for y in range(32) for x in range(40)
                          for v in ((x * 6) % 256, 255 - y * 8, 128)))
write_pdf("mixed_pages.pdf", [
    {"box": LETTER, "resources": mixed_resources,
     "content": text_lines(LINES * 4, 72, 720) + b"\nq 200 0 0 150 72 400 cm /Im1 Do Q"
                b"\nq 120 0 0 96 320 420 cm /Im2 Do Q"},
    {"box": LETTER, "resources": mixed_resources,
     "content": b"q 300 0 0 225 150 300 cm /Im1 Do Q\nq 80 0 0 64 72 100 cm /Im2 Do Q\n"
                + text_lines(LINES, 72, 700)},
    {"box": [0, 0, 792, 612], "resources": mixed_resources,
     "content": text_lines(LINES * 2, 50, 560) + b"\nq 0 0 1 rg 400 100 300 200 re f Q"
                b"\nq 160 0 0 120 100 100 cm /Im1 Do Q"},
    {"box": LETTER, "resources": mixed_resources, "content": text_lines(LINES * 8, 60, 740)},
], [
    (100, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
    (101, b"<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB"
          b" /BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % len(jpeg) + jpeg
          + b"\nendstream"),
    (102, b"<< /Type /XObject /Subtype /Image /Width 40 /Height 32 /ColorSpace /DeviceRGB"
          b" /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % len(rgb) + rgb
          + b"\nendstream"),
])
