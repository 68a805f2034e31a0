#!/usr/bin/python3
"""Writes the one-page PDFs that peer_pages_test.py renders and compares with mutool and
pdftoppm (pages.json gives each file the PSNR it must reach against the better of the two):

  vertical_columns.pdf   seven columns of an /Identity-V TrueType font with /DW2 [880 -1000],
                         /W widths and one /W2 entry: Td, TD and T* moves, TJ numbers; -40 Tc
                         (each letter 64 pt below the last, on ruled lines), 5 Tc, and a
                         one-byte vertical CMap whose code 32 takes -4 Tc and 12 Tw
  smask_resolution.pdf   a 2 x 2 image whose 1264 x 273 soft mask holds text
  smask_decode.pdf       a soft mask with /Decode [1 0] whose gray gridlines must show
  stencil_fills.pdf      an image with a stencil /Mask, raw, Flate and JBIG2 coded, and the same
                         bits as /ImageMask images, under black, white and blue fills (held to
                         23 dB: the enlarged one-pixel lines come out smooth, the peers' sharp)
  inline_short_length.pdf an inline image whose /L is shorter than its data
  rotated_smask.pdf      an RGB image with a soft mask under a rotating cm
  wide_jpeg.pdf          a JPEG 40000 pixels wide
  missing_length.pdf     a content stream and an image without /Length

Needs Debian's python3 (Pillow, fontTools) and fonts-dejavu-core; the JBIG2 data is the
filter tests' generic.jb2 (100 x 50, its bits in generic.pbm). Run from anywhere; the files
land beside this script.
"""
import io
import os
import zlib

from fontTools import subset
from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw, ImageFont
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
JBIG2 = os.path.join(HERE, "..", "..", "filters", "jbig2")
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def stream(dict_text, data, length=True):
    head = "<< " + dict_text + (" /Length %d" % len(data) if length else "") + " >>"
    return head.encode() + b"\nstream\n" + data + b"\nendstream"


def write_pdf(name, box, content, resources="<< >>", objects=None, content_length=True):
    """One page; `objects` maps numbers from 10 on to object bytes."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources %s "
                "/Contents 4 0 R >>" % (box[0], box[1], resources)).encode(),
            4: stream("", content, content_length)}
    objs.update(objects or {})
    out = pdf_file(objs, header=b"%PDF-1.7")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def image_obj(w, h, data, extra="", cs="/DeviceRGB", bpc=8, flate=True):
    if flate:
        data = zlib.compress(data, 9)
        extra += " /Filter /FlateDecode"
    cs_entry = "/ColorSpace %s /BitsPerComponent %d " % (cs, bpc) if cs else ""
    return stream("/Type /XObject /Subtype /Image /Width %d /Height %d %s%s" %
                  (w, h, cs_entry, extra), data)


def vertical_columns():
    text = "VERTICAL "
    font = TTFont(DEJAVU)
    cmap = font.getBestCmap()
    gid = {c: font.getGlyphID(cmap[ord(c)]) for c in text}
    gids = [gid[c] for c in "VERTICAL"]
    # Subset keeping glyph numbers, so CIDs are glyph indices (/CIDToGIDMap /Identity).
    opts = subset.Options()
    opts.retain_gids = True
    opts.notdef_outline = True
    opts.layout_features = []
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=[ord(c) for c in text])
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    program = buf.getvalue()
    upm = font["head"].unitsPerEm
    widths = " ".join("%d [%d]" % (g, round(font["hmtx"][font.getGlyphName(g)][0] * 1000 / upm))
                      for g in sorted(set(gid.values())))
    hexes = ["%04X" % g for g in gids]
    word = "<" + "".join(hexes) + ">"
    trace = "<" + "".join("%04X" % gid[c] for c in "TRACE") + ">"
    # The letter I has its own vertical metrics: a longer advance, its origin further right.
    w2 = "[%d [-1400 150 880]]" % gids[4]
    content = ("BT /F1 24 Tf 270 320 Td %s Tj "            # column 1: default metrics
               "-70 0 TD [<%s> 250 <%s>] TJ ET "            # column 2: TD, TJ down
               "BT /F1 24 Tf 130 320 Td [<%s> -300 <%s>] TJ ET "  # column 3: TJ up
               "BT /F1 24 Tf 60 320 Td 110 TL <%s> Tj T* <%s> Tj ET "  # column 4: T* from start
               % (word, "".join(hexes[:2]), "".join(hexes[2:]), "".join(hexes[:4]),
                  "".join(hexes[4:]), "".join(hexes[:3]), "".join(hexes[3:6])))
    # Column 5: a negative Tc lengthens the step, 24 + 40 = 64 pt down to each ruled line.
    content += "q 0.5 w 0 0 1 RG %s S Q " % " ".join(
        "320 %d m 360 %d l" % (y, y) for y in range(320, 0, -64))
    content += "BT /F1 24 Tf 340 320 Td -40 Tc %s Tj ET " % trace
    # Column 6: a positive Tc shortens it.
    content += "BT /F1 24 Tf 410 320 Td 5 Tc %s Tj ET " % word
    # Column 7: one-byte codes, so the space takes the word spacing, which shortens its step.
    content += "BT /F2 24 Tf 480 320 Td -4 Tc 12 Tw (CAT ACE) Tj ET"
    ranges = "".join("<%02X> <%02X> %d\n" % (ord(c), ord(c), gid[c]) for c in sorted(set(text)))
    vertical_bytes = ("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                      " def\n/CMapName /VerticalBytes def\n/CMapType 1 def\n/WMode 1 def\n"
                      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
                      "%d begincidrange\n%sendcidrange\nendcmap\n"
                      "CMapName currentdict /CMap defineresource pop\nend\nend\n"
                      % (len(set(text)), ranges)).encode()
    objects = {
        10: ("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V "
             "/DescendantFonts [11 0 R] >>").encode(),
        11: ("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo "
             "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 12 0 R "
             "/DW 1000 /W [%s] /DW2 [880 -1000] /W2 %s /CIDToGIDMap /Identity >>"
             % (widths, w2)).encode(),
        12: (b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 4 /FontBBox [-1021 -463 "
             b"1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 "
             b"/FontFile2 13 0 R >>"),
        13: stream("/Filter /FlateDecode /Length1 %d" % len(program), zlib.compress(program, 9)),
        14: ("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding 15 0 R "
             "/DescendantFonts [11 0 R] >>").encode(),
        15: stream("/Type /CMap /CMapName /VerticalBytes /CIDSystemInfo << /Registry (Adobe) "
                   "/Ordering (Identity) /Supplement 0 >> /WMode 1", vertical_bytes),
    }
    write_pdf("vertical_columns.pdf", (540, 340), content.encode(),
              "<< /Font << /F1 10 0 R /F2 14 0 R >> >>", objects)


def smask_resolution():
    mask = Image.new("L", (1264, 273), 0)
    draw = ImageDraw.Draw(mask)
    draw.text((30, 20), "Soft mask", fill=255, font=ImageFont.truetype(DEJAVU, 190))
    rgb = bytes([200, 30, 30, 30, 120, 30, 30, 30, 200, 20, 20, 20])
    objects = {10: image_obj(2, 2, rgb, "/SMask 11 0 R"),
               11: image_obj(1264, 273, mask.tobytes(), cs="/DeviceGray")}
    write_pdf("smask_resolution.pdf", (340, 100),
              b"q 316 0 0 68 12 16 cm /Im0 Do Q", "<< /XObject << /Im0 10 0 R >> >>", objects)


def smask_decode():
    # Gridlines of gray 80 on 255: with /Decode [1 0] the lines are three-quarters opaque and
    # the rest transparent.
    n = 96
    mask = bytes(80 if x % 16 < 2 or y % 16 < 2 else 255 for y in range(n) for x in range(n))
    rgb = bytes([20, 40, 160] * 16)
    objects = {10: image_obj(4, 4, rgb, "/SMask 11 0 R"),
               11: image_obj(n, n, mask, "/Decode [1 0]", cs="/DeviceGray")}
    write_pdf("smask_decode.pdf", (200, 200), b"q 0.9 0.9 0.6 rg 0 0 200 200 re f Q "
              b"q 192 0 0 192 4 4 cm /Im0 Do Q", "<< /XObject << /Im0 10 0 R >> >>", objects)


def stencil_fills():
    pbm = open(os.path.join(JBIG2, "generic.pbm"), "rb").read()
    jb2 = open(os.path.join(JBIG2, "generic.jb2"), "rb").read()
    header_end = pbm.index(b"\n", pbm.index(b"\n") + 1) + 1  # "P4\n100 50\n"
    bits = pbm[header_end:]
    w, h = 100, 50
    rgb = bytes([240, 130, 20] * (w * h))
    objects = {10: image_obj(w, h, rgb)}
    mask_dict = "/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true" % (w, h)
    # The PBM's 1 is black; a stencil paints its 0 samples, so /Decode [1 0] paints the 1s.
    masks = [stream(mask_dict + " /Decode [1 0]", bits),
             stream(mask_dict + " /Decode [1 0] /Filter /FlateDecode", zlib.compress(bits, 9)),
             stream(mask_dict + " /Filter /JBIG2Decode", jb2)]
    content = [b"q 0.6 0.6 0.6 rg 0 0 330 330 re f Q"]
    names = []
    for row, mask in enumerate(masks):
        mask_num = 20 + row
        image_num = 30 + row
        objects[mask_num] = mask
        # The image with the mask as its /Mask: the mask's alpha owes nothing to the fill.
        objects[image_num] = image_obj(w, h, rgb, "/Mask %d 0 R" % mask_num)
        names.append("/M%d %d 0 R /S%d %d 0 R" % (row, image_num, row, mask_num))
        # Blue first: an image keeps the mask it made at its first drawing.
        for col, fill in enumerate((b"0 0 1", b"1 1 1", b"0 0 0")):
            x, y = 10 + col * 105, 230 - row * 110
            content.append(b"q %s rg 100 0 0 45 %d %d cm /M%d Do Q" % (fill, x, y + 50, row))
            content.append(b"q %s rg 100 0 0 45 %d %d cm /S%d Do Q" % (fill, x, y, row))
    write_pdf("stencil_fills.pdf", (330, 330), b"\n".join(content),
              "<< /XObject << %s >> >>" % " ".join(names), objects)


def inline_short_length():
    w = h = 8
    data = bytes(c for y in range(h) for x in range(w)
                 for c in (x * 32, y * 32, 255 - x * 16 - y * 16))
    content = (b"q 0.8 0.8 0.8 rg 0 0 100 100 re f Q q 80 0 0 80 10 10 cm "
               b"BI /W 8 /H 8 /CS /RGB /BPC 8 /L 60 ID\n" + data + b"\nEI Q")
    write_pdf("inline_short_length.pdf", (100, 100), content)


def rotated_smask():
    n = 64
    rgb = bytes(c for y in range(n) for x in range(n) for c in (x * 4, 80, 255 - y * 4))
    # Opaque but for a transparent ring, so the image's edges are opaque to the corners.
    alpha = bytes(0 if 14 <= ((x - 32) ** 2 + (y - 32) ** 2) ** 0.5 < 20 else 255
                  for y in range(n) for x in range(n))
    objects = {10: image_obj(n, n, rgb, "/SMask 11 0 R"),
               11: image_obj(n, n, alpha, cs="/DeviceGray")}
    write_pdf("rotated_smask.pdf", (240, 240),
              b"q 0.5 0.866 -0.866 0.5 120 10 cm 130 0 0 130 0 0 cm /Im0 Do Q",
              "<< /XObject << /Im0 10 0 R >> >>", objects)


def wide_jpeg():
    w, h = 40000, 64
    img = Image.new("RGB", (w, h))
    draw = ImageDraw.Draw(img)
    for i in range(0, w, 2500):  # bands of colour, each a sixteenth of the width
        k = i // 2500
        draw.rectangle([i, 0, i + 2499, h - 1], fill=(40 + 13 * k, 200 - 9 * k, 90 + 10 * k))
    draw.rectangle([0, 24, w - 1, 39], fill=(20, 20, 20))
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=50, subsampling=2, optimize=True)
    jpeg = buf.getvalue()
    objects = {10: stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                          "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode" % (w, h), jpeg)}
    write_pdf("wide_jpeg.pdf", (600, 60), b"q 580 0 0 40 10 10 cm /Im0 Do Q",
              "<< /XObject << /Im0 10 0 R >> >>", objects)


def missing_length():
    rgb = bytes(c for y in range(4) for x in range(4) for c in (60 * x, 60 * y, 200))
    content = (b"0.9 0.2 0.2 rg 10 10 80 30 re f 0.2 0.6 0.2 rg 10 50 40 40 re f "
               b"q 36 0 0 36 56 54 cm /Im0 Do Q")
    # The image stream carries "endstream"-free binary data and no /Length either.
    objects = {10: b"<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace "
                   b"/DeviceRGB /BitsPerComponent 8 >>\nstream\n" + rgb + b"\nendstream"}
    write_pdf("missing_length.pdf", (100, 100), content, "<< /XObject << /Im0 10 0 R >> >>",
              objects, content_length=False)


vertical_columns()
smask_resolution()
smask_decode()
stencil_fills()
inline_short_length()
rotated_smask()
wide_jpeg()
missing_length()
