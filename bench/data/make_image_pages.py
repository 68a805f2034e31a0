#!/usr/bin/env python3
"""Writes the pages that bench_images decodes, one image per page, into the folder given:
cmyk_jpeg.pdf (3000 x 4000 CMYK JPEG), ccitt_page.pdf (a 300 dpi letter page, CCITT G4),
indexed8.pdf (3000 x 4000, 8-bit Indexed over RGB, Flate) and rgb16.pdf (2000 x 1500, 16-bit
RGB, Flate). Each page is the image's size in points at 300 dpi. Also softmask_rotated.pdf, for
tools/speed.py: one Letter page of five large RGB images (the largest 2980 x 2977), each with a
soft mask, drawn turned by various angles. And stencil_figure.pdf: a 6 x 9 in book page holding
a scanned line figure as an image mask of 8992 x 10384 samples (CCITT G4, 2856 samples an inch,
so drawn 3.1 x 3.6 in). Needs ImageMagick, and Pillow and tiffcp for the figure.

  python3 make_image_pages.py OUT_DIR
"""
import math
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from pdf_fixture import pdf_file  # noqa: E402


def run(*args):
    subprocess.run(args, check=True)


def write_pdf(path, width, height, image_dict, data, dpi=300):
    pw, ph = width * 72.0 / dpi, height * 72.0 / dpi
    content = b"q %.3f 0 0 %.3f 0 0 cm /Im0 Do Q\n" % (pw, ph)
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.3f %.3f] /Resources << /XObject "
        b"<< /Im0 5 0 R >> >> /Contents 4 0 R >>" % (pw, ph),
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d " % (width, height) +
        image_dict.encode() + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
    ]
    write_objects(path, objs)


def write_objects(path, objs):
    """A PDF file of the numbered objects (the first the catalog)."""
    with open(path, "wb") as f:
        f.write(pdf_file(objs, header=b"%PDF-1.5", binary_comment=False))


def stream(head, data):
    return head + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


# (width, height, angle in degrees, centre x and y in points, drawn width in points)
SOFT_MASKED = [(2980, 2977, 17, 300, 420, 330), (2400, 1800, -23, 200, 620, 260),
               (1600, 2200, 38, 430, 230, 200), (1200, 1200, -61, 150, 200, 170),
               (2000, 1000, 104, 470, 640, 220)]


def write_soft_masked_page(path, tmp):
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            None, None]
    content = b""
    names = b""
    for i, (w, h, angle, cx, cy, dw) in enumerate(SOFT_MASKED):
        rgb = os.path.join(tmp, "sm%d.rgb" % i)
        run("convert", "-size", "%dx%d" % (w, h), "gradient:#%02x8040-#2040%02x" % (40 * i, 200 - 30 * i),
            "-swirl", str(90 + 40 * i), "-attenuate", "0.3", "+noise", "Gaussian", "-depth", "8",
            "rgb:" + rgb)
        alpha = os.path.join(tmp, "sm%d.gray" % i)
        run("convert", "-size", "%dx%d" % (w, h), "radial-gradient:white-black", "-depth", "8",
            "gray:" + alpha)
        mask_no = len(objs) + 2
        objs.append(stream(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d "
                           b"/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask %d 0 R "
                           b"/Filter /FlateDecode" % (w, h, mask_no),
                           zlib.compress(open(rgb, "rb").read(), 6)))
        objs.append(stream(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d "
                           b"/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode"
                           % (w, h), zlib.compress(open(alpha, "rb").read(), 6)))
        names += b"/Im%d %d 0 R " % (i, mask_no - 1)
        a = math.radians(angle)
        dh = dw * h / w
        c, s_ = math.cos(a), math.sin(a)
        # Image space's unit square scaled to dw x dh, centred, turned about its centre.
        content += b"q 1 0 0 1 %.3f %.3f cm %.5f %.5f %.5f %.5f 0 0 cm %.3f 0 0 %.3f %.3f %.3f cm " \
                   b"/Im%d Do Q\n" % (cx, cy, c, s_, -s_, c, dw, dh, -dw / 2, -dh / 2, i)
    objs[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject "
               b"<< " + names + b">> >> /Contents 4 0 R >>")
    objs[3] = stream(b"<<", content)
    write_objects(path, objs)


STENCIL_SIZE = (8992, 10384)
STENCIL_PPI = 2856


def write_stencil_figure(path, tmp):
    """A scanned figure as book scans hold them: thin lines, circles, hatching and labels, black
    on white, one bit deep, painted through an image mask in a dark blue."""
    from PIL import Image, ImageDraw, ImageFont
    w, h = STENCIL_SIZE
    # Ink is bit 1 in the TIFF's rows, which fax coding takes for black.
    ink, paper = 1, 0
    im = Image.new("1", (w, h), paper)
    d = ImageDraw.Draw(im)
    d.rectangle([60, 60, w - 60, h - 60], outline=ink, width=24)
    for x in range(400, w - 400, 700):
        d.line([x, 400, x, h - 400], fill=ink, width=6)
    for y in range(400, h - 400, 700):
        d.line([400, y, w - 400, y], fill=ink, width=6)
    cx, cy = w // 2, h // 2
    for r in range(300, 4200, 450):
        d.ellipse([cx - r, cy - r, cx + r, cy + r], outline=ink, width=14)
    for i in range(0, 2400, 60):  # a hatched quadrant
        d.line([600 + i, 6800, 600, 6800 + i], fill=ink, width=8)
    d.polygon([(5200, 7000), (8200, 7400), (7600, 9600), (5600, 9200)], fill=ink)
    d.ellipse([6100, 7800, 7100, 8800], fill=paper)
    try:
        font = ImageFont.truetype("DejaVuSans.ttf", 260)
    except OSError:
        font = ImageFont.load_default()
    for i, label in enumerate(["Fig. 7.3", "A", "B", "C", "r = 4.2 mm", "section II"]):
        d.text((700 + 1300 * i, 9700 - 5000 * (i % 2)), label, font=font, fill=ink)
    strips = os.path.join(tmp, "stencil_strips.tif")
    im.save(strips, compression="group4")
    # One strip, so that its G4 data is the image's whole stream.
    tif = os.path.join(tmp, "stencil.tif")
    run("tiffcp", "-c", "g4", "-r", str(h), strips, tif)
    data = tiff_strip(tif)
    pw, ph = w * 72.0 / STENCIL_PPI, h * 72.0 / STENCIL_PPI
    content = (b"0.1 0.15 0.45 rg q %.3f 0 0 %.3f 110 250 cm /Fig Do Q\n" % (pw, ph) +
               b"0 g 72 200 288 1 re f\n")
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 648] /Resources << /XObject "
        b"<< /Fig 5 0 R >> >> /Contents 4 0 R >>",
        stream(b"<<", content),
        stream(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true "
               b"/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns %d /Rows %d "
               b"/BlackIs1 false >>" % (w, h, w, h), data),
    ]
    write_objects(path, objs)


def tiff_strip(path):
    """The one strip of a single-strip TIFF."""
    d = open(path, "rb").read()
    e = "<" if d[:2] == b"II" else ">"
    ifd = struct.unpack(e + "I", d[4:8])[0]
    n = struct.unpack(e + "H", d[ifd:ifd + 2])[0]
    tags = {}
    for i in range(n):
        tag, typ, count, value = struct.unpack(e + "HHII", d[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        if typ == 3 and count == 1:
            value &= 0xFFFF if e == "<" else 0xFFFFFFFF
            if e == ">":
                value >>= 16
        tags[tag] = value
    return d[tags[273]:tags[273] + tags[279]]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    tmp = os.path.join(out, "tmp")
    os.makedirs(tmp, exist_ok=True)
    picture = ["-size", "3000x4000", "gradient:orange-navy", "-swirl", "120",
               "-attenuate", "0.4", "+noise", "Gaussian"]

    jpg = os.path.join(tmp, "cmyk.jpg")
    run("convert", *picture, "-colorspace", "CMYK", "-quality", "85", jpg)
    write_pdf(os.path.join(out, "cmyk_jpeg.pdf"), 3000, 4000,
              "/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode /Decode [1 0 1 0 1 0 1 0]",
              open(jpg, "rb").read())

    tif = os.path.join(tmp, "fax.tif")
    run("convert", "-size", "2550x3300", "xc:white", "-fill", "black", "-pointsize", "28",
        "-annotate", "+150+200", ("The quick brown fox jumps over the lazy dog. " * 3 + "\n") * 90,
        "-monochrome", "-define", "tiff:rows-per-strip=3300", "-compress", "Group4", tif)
    write_pdf(os.path.join(out, "ccitt_page.pdf"), 2550, 3300,
              "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode "
              "/DecodeParms << /K -1 /Columns 2550 /Rows 3300 /BlackIs1 false >>",
              tiff_strip(tif))

    raw = os.path.join(tmp, "pal.gray")
    run("convert", *picture, "-colorspace", "Gray", "-depth", "8", "gray:" + raw)
    palette = "".join("%02X%02X%02X" % (i, (i * 7) % 256, 255 - i) for i in range(256))
    write_pdf(os.path.join(out, "indexed8.pdf"), 3000, 4000,
              "/ColorSpace [/Indexed /DeviceRGB 255 <%s>] /BitsPerComponent 8 "
              "/Filter /FlateDecode" % palette, zlib.compress(open(raw, "rb").read(), 6))

    rgb = os.path.join(tmp, "rgb16.rgb")
    run("convert", "-size", "2000x1500", "gradient:teal-pink", "-swirl", "200", "-depth", "16",
        "-endian", "MSB", "rgb:" + rgb)
    write_pdf(os.path.join(out, "rgb16.pdf"), 2000, 1500,
              "/ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter /FlateDecode",
              zlib.compress(open(rgb, "rb").read(), 6))
    write_soft_masked_page(os.path.join(out, "softmask_rotated.pdf"), tmp)
    write_stencil_figure(os.path.join(out, "stencil_figure.pdf"), tmp)
    for f in os.listdir(tmp):
        os.remove(os.path.join(tmp, f))
    os.rmdir(tmp)


if __name__ == "__main__":
    main()
