#!/usr/bin/python3
"""Writes the page-output fixtures beside this script.

mixed_pages.pdf: four pages of two sizes with text (Helvetica, drawn from the installed fonts)
and two images, a JPEG and a deflated RGB one, each shared by several pages: what the pipelined
output hands from the recording thread to the writing one."""
import os
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def jpeg_bytes():
    """A 64 x 48 gradient as a baseline JPEG file, encoded by ImageMagick."""
    ppm = b"P6 64 48 255\n" + bytes(v for y in range(48) for x in range(64)
                                    for v in (x * 4, y * 5, (x * y) % 256))
    return subprocess.run(["convert", "ppm:-", "-quality", "80", "jpeg:-"], input=ppm,
                          stdout=subprocess.PIPE, check=True).stdout


def rgb_bytes():
    return bytes(v for y in range(32) for x in range(40) for v in ((x * 6) % 256, 255 - y * 8, 128))


def text(lines, x, y):
    ops = [b"BT /F1 11 Tf 13 TL %d %d Td" % (x, y)]
    ops += [b"(%s) '" % line.encode() for line in lines]
    ops.append(b"ET")
    return b"\n".join(ops)


LINES = ["Pipelined output writes page n while page n+1 is recorded.",
         "The quick brown fox jumps over the lazy dog 0123456789.",
         "Sphinx of black quartz, judge my vow!"]

PAGES = [
    ([0, 0, 612, 792], text(LINES * 4, 72, 720) + b"\nq 200 0 0 150 72 400 cm /Im1 Do Q"
     b"\nq 120 0 0 96 320 420 cm /Im2 Do Q"),
    ([0, 0, 612, 792], b"q 300 0 0 225 150 300 cm /Im1 Do Q\nq 80 0 0 64 72 100 cm /Im2 Do Q\n"
     + text(LINES, 72, 700)),
    ([0, 0, 792, 612], text(LINES * 2, 50, 560) + b"\nq 0 0 1 rg 400 100 300 200 re f Q"
     b"\nq 160 0 0 120 100 100 cm /Im1 Do Q"),
    ([0, 0, 612, 792], text(LINES * 8, 60, 740)),
]


def write_pdf(name):
    objects = {}
    font = 3
    im1, im2 = 4, 5
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    jpeg = jpeg_bytes()
    objects[im1] = (b"<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB"
                    b" /BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % len(jpeg)
                    + jpeg + b"\nendstream")
    flate = zlib.compress(rgb_bytes())
    objects[im2] = (b"<< /Type /XObject /Subtype /Image /Width 40 /Height 32 /ColorSpace /DeviceRGB"
                    b" /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % len(flate)
                    + flate + b"\nendstream")
    kids = []
    next_id = 6
    for box, content in PAGES:
        page, stream = next_id, next_id + 1
        next_id += 2
        kids.append(page)
        objects[page] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [%d %d %d %d] /Contents %d 0 R"
                         b" /Resources << /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R"
                         b" /Im2 %d 0 R >> >> >>" % (*box, stream, font, im1, im2))
        objects[stream] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    count = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


write_pdf("mixed_pages.pdf")
