#!/usr/bin/env python3
"""Writes torus_figure.pdf beside this script (or into the folder given): a Letter title page as a TeX book's, a few
lines of text over a figure that a TeX graphics package draws as a form (a torus of 800 small
quadrilaterals, back to front, each filled and stroked with `b`, round joins, fill opacity 0.75
through an ExtGState's /ca) in a 110 x 60 pt /BBox, drawn 3.7 times larger in the middle of the
page. For tools/speed.py and the banded output tests: each stroke is small, but the figure
spans a third of the page's rows.

  python3 make_torus_page.py [OUT_DIR]
"""
import math
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

PAGE_W, PAGE_H = 612, 792
BOX_W, BOX_H, SCALE = 110, 60, 3.7
RINGS, SEGMENTS = 40, 20  # around the torus, around its tube: 800 quadrilaterals
R, TUBE = 2.0, 0.8
TILT = math.radians(62)


def torus_point(u, v):
    """A point of the torus turned towards the viewer: (x, y, depth)."""
    x = (R + TUBE * math.cos(v)) * math.cos(u)
    y = (R + TUBE * math.cos(v)) * math.sin(u)
    z = TUBE * math.sin(v)
    return (x, y * math.cos(TILT) - z * math.sin(TILT), y * math.sin(TILT) + z * math.cos(TILT))


def figure():
    quads = []
    for i in range(RINGS):
        for j in range(SEGMENTS):
            us = (2 * math.pi * i / RINGS, 2 * math.pi * (i + 1) / RINGS)
            vs = (2 * math.pi * j / SEGMENTS, 2 * math.pi * (j + 1) / SEGMENTS)
            corners = [torus_point(us[a], vs[b]) for a, b in ((0, 0), (1, 0), (1, 1), (0, 1))]
            depth = sum(c[2] for c in corners) / 4
            quads.append((depth, corners, (i, j)))
    quads.sort(key=lambda q: q[0])  # the farthest first
    span_x, span_y = R + TUBE, (R + TUBE) * math.cos(TILT) + TUBE * math.sin(TILT)
    scale = min((BOX_W - 6) / (2 * span_x), (BOX_H - 6) / (2 * span_y))
    out = [b"0.4 w 1 j /Fade gs"]
    for depth, corners, (i, j) in quads:
        shade = 0.35 + 0.6 * (depth + R + TUBE) / (2 * (R + TUBE))
        hue = i / RINGS
        fill = (shade * (0.5 + 0.5 * math.cos(2 * math.pi * hue)),
                shade * (0.5 + 0.5 * math.cos(2 * math.pi * (hue - 1 / 3))),
                shade * (0.5 + 0.5 * math.cos(2 * math.pi * (hue - 2 / 3))))
        path = b" ".join(b"%.4f %.4f %s" % (BOX_W / 2 + x * scale, BOX_H / 2 + y * scale, op)
                         for (x, y, _), op in zip(corners, (b"m", b"l", b"l", b"l")))
        out.append(b"%.3f %.3f %.3f rg %.3f %.3f %.3f RG %s h b" % (
            fill + tuple(0.3 * c for c in fill) + (path,)))
    return b"\n".join(out) + b"\n"


def stream(head, data):
    return head + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else HERE
    os.makedirs(out_dir, exist_ok=True)
    x, y = (PAGE_W - BOX_W * SCALE) / 2, (PAGE_H - BOX_H * SCALE) / 2
    content = (b"BT /F1 24 Tf 1 0 0 1 150 680 Tm (Geometrie und Topologie) Tj ET\n"
               b"BT /F1 12 Tf 1 0 0 1 230 640 Tm (Vorlesungsskript) Tj ET\n"
               b"q %.4f 0 0 %.4f %.4f %.4f cm /Fm0 Do Q\n" % (SCALE, SCALE, x, y) +
               b"BT /F1 10 Tf 1 0 0 1 250 180 Tm (Sommersemester) Tj ET\n")
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 5 0 R >> "
        b"/XObject << /Fm0 6 0 R >> >> /Contents 4 0 R >>" % (PAGE_W, PAGE_H),
        stream(b"<<", content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        stream(b"<< /Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Resources << /ExtGState "
               b"<< /Fade << /ca 0.75 >> >> >> /Filter /FlateDecode" % (BOX_W, BOX_H),
               zlib.compress(figure(), 9)),
    ]
    with open(os.path.join(out_dir, "torus_figure.pdf"), "wb") as f:
        f.write(pdf_file(objs, header=b"%PDF-1.5"))


if __name__ == "__main__":
    main()
