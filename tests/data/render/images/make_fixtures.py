#!/usr/bin/env python3
"""Writes the hand-made image PDFs of the image decoding tests, with their oracles.

decode.pdf holds one image per page (an image XObject /Im0, or an inline image), drawn over
the whole page with each image pixel 24 points square. For every case the script writes the
pixels it expects the engine to decode, computed here from the samples it wrote (straight
RGBA, a PAM file under expected/), and the image as poppler's `pdfimages -png` extracts it
(converted to PAM under poppler/; a soft mask or stencil that pdfimages writes as a second
image goes to poppler/<case>_mask.pam). cases.json lists the cases for the tests.
render.pdf holds the same images enlarged, one image pixel per output pixel at 150 dpi, for
whole-page comparisons; hostile.pdf images no renderer can draw, each before a red square.

Run from this folder: python3 make_fixtures.py (needs poppler-utils).
"""
import json
import os
import struct
import subprocess
import tempfile
import zlib
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PX = 24  # points per image pixel on the page


class Packed(bytes):
    """Packed sample data that remember their samples and layout."""


class HexData(bytes):
    """Packed data written as ASCIIHex; `inner` holds the packed data."""


def pack(samples, bits, width, comps):
    """Packs rows of samples MSB first, each row starting on a byte boundary."""
    out = Packed(pack_bytes(samples, bits, width, comps))
    out.samples, out.bits, out.width, out.comps = list(samples), bits, width, comps
    return out


def enlarge(data, k):
    """The same image with every sample repeated k times across and down."""
    if isinstance(data, HexData):
        big = enlarge(data.inner, k)
        out = HexData(big.hex().upper().encode() + b">")
        out.inner = big
        return out
    s, w, comps = data.samples, data.width, data.comps
    h = len(s) // (w * comps)
    big = []
    for y in range(h * k):
        row = s[(y // k) * w * comps:(y // k + 1) * w * comps]
        for x in range(w * k):
            big += row[(x // k) * comps:(x // k + 1) * comps]
    return pack(big, data.bits, w * k, comps)


def pack_bytes(samples, bits, width, comps):
    out = bytearray()
    per_row = width * comps
    for r in range(len(samples) // per_row):
        row = samples[r * per_row:(r + 1) * per_row]
        if bits == 16:
            for s in row:
                out += struct.pack(">H", s)
            continue
        acc = 0
        n = 0
        for s in row:
            acc = (acc << bits) | s
            n += bits
            while n >= 8:
                out.append((acc >> (n - 8)) & 0xFF)
                n -= 8
        if n:
            out.append((acc << (8 - n)) & 0xFF)
    return bytes(out)


def fixed_to_byte(v):
    return ((v * 255 + 0x8000) >> 16) & 0xFFFFFFFF


def to_fixed(x):
    return int(x * 65536)  # truncation toward zero


def clamp_fixed(v):
    return 0 if v < 0 else 0x10000 if v > 0x10000 else v


# The CMYK-to-RGB corners the engine uses (c, m, y, k each 0 or 1 -> R, G, B).
CMYK_CORNERS = {
    (0, 0, 0, 0): (1, 1, 1), (0, 0, 1, 0): (1, 0.949, 0), (0, 1, 0, 0): (0.9255, 0, 0.549),
    (0, 1, 1, 0): (0.9294, 0.1098, 0.1412), (1, 0, 0, 0): (0, 0.6784, 0.9373),
    (1, 0, 1, 0): (0, 0.651, 0.3137), (1, 1, 0, 0): (0.1804, 0.1922, 0.5725),
    (1, 1, 1, 0): (0.2118, 0.2119, 0.2235), (0, 0, 0, 1): (0.1373, 0.1216, 0.1255),
    (0, 0, 1, 1): (0.1098, 0.102, 0), (0, 1, 0, 1): (0.1412, 0, 0), (0, 1, 1, 1): (0.1333, 0, 0),
    (1, 0, 0, 1): (0, 0.0588, 0.1412), (1, 0, 1, 1): (0, 0.0745, 0), (1, 1, 0, 1): (0, 0, 0.0078),
    (1, 1, 1, 1): (0, 0, 0),
}


def cmyk_rgb(c, m, y, k):
    vals = [c / 255, m / 255, y / 255, k / 255]
    rgb = [0.0, 0.0, 0.0]
    for corner, out in CMYK_CORNERS.items():
        w = 1.0
        for bit, v in zip(corner, vals):
            w *= v if bit else 1 - v
        for i in range(3):
            rgb[i] += w * out[i]
    return tuple(fixed_to_byte(clamp_fixed(to_fixed(x))) for x in rgb)


def unit_byte(v, maxv):
    return fixed_to_byte(clamp_fixed(to_fixed(v / maxv)))


def write_pam(path, width, height, rgba):
    with open(path, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                % (width, height))
        for px in rgba:
            f.write(bytes(px))


def read_png(path):
    """(width, height, channels, rows of 8-bit values) of a non-interlaced PNG."""
    data = open(path, "rb").read()
    pos = 8
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    bpp = max(1, channels * depth // 8)
    stride = (width * channels * depth + 7) // 8
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(height):
        ftype, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif ftype == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pr) & 0xFF
        prev = line
        if depth == 1:
            vals = [255 if (line[x >> 3] >> (7 - (x & 7))) & 1 else 0 for x in range(width)]
        elif depth == 16:
            vals = list(line[0::2])
        else:
            vals = list(line)
        rows.append(vals)
    return width, height, channels, rows


def png_to_pam(png, pam):
    w, h, ch, rows = read_png(png)
    px = []
    for r in rows:
        for x in range(w):
            v = r[x * ch:(x + 1) * ch]
            px.append((v[0], v[0], v[0], 255) if ch == 1 else (v[0], v[1], v[2], 255))
    write_pam(pam, w, h, px)


def read_pam(path):
    data = open(path, "rb").read()
    pixels = data[data.index(b"ENDHDR\n") + 7:]
    return [tuple(pixels[i:i + 4]) for i in range(0, len(pixels), 4)]


def check_against_poppler(entry):
    """The expected pixels agree with pdfimages within 2 levels (colour and alpha)."""
    name = entry["name"]
    expected = read_pam("expected/%s.pam" % name)
    if os.path.exists("poppler/%s.pam" % name):
        for e, p in zip(expected, read_pam("poppler/%s.pam" % name)):
            assert all(abs(a - b) <= 2 for a, b in zip(e[:3], p[:3])), (name, e, p)
    mode = entry.get("poppler_mask")
    if mode and entry["width"] * entry["height"] == len(read_pam("poppler/%s_mask.pam" % name)):
        for e, p in zip(expected, read_pam("poppler/%s_mask.pam" % name)):
            alpha = 255 - p[0] if mode == "stencil_inverted" else p[0]
            assert abs(e[3] - alpha) <= 2, (name, e, p)


class Pdf:
    def __init__(self):
        self.objs = []

    def add(self, body):
        self.objs.append(body)
        return len(self.objs)

    def stream(self, dict_text, data):
        return self.add(b"<< " + dict_text.encode() + b" /Length %d >>\nstream\n" % len(data) +
                        data + b"\nendstream")

    def write(self, path, pages_num):
        with open(path, "wb") as f:
            f.write(pdf_file(self.objs, root=pages_num + 1))


def build():
    cases = []  # dicts: name, width, height, dict (text), data (bytes), expected, fill, inline

    def case(name, w, h, dict_text, data, expected, fill=None, inline=None, smask=None,
             poppler=True, out_size=None):
        cases.append(dict(name=name, w=w, h=h, dict=dict_text, data=data, expected=expected,
                          fill=fill, inline=inline, smask=smask, poppler=poppler,
                          out=out_size or (w, h)))

    # 8-bit RGB.
    w, h = 5, 4
    s = [(x * 60 + y * 7) % 256 if c == 0 else (y * 80 + c * 11) % 256 if c == 1 else
         (x * y * 23 + 5) % 256 for y in range(h) for x in range(w) for c in range(3)]
    case("rgb8", w, h, "/ColorSpace /DeviceRGB /BitsPerComponent 8", pack(s, 8, w, 3),
         [(s[i], s[i + 1], s[i + 2], 255) for i in range(0, len(s), 3)])

    # 8-bit gray.
    w, h = 7, 3
    s = [(x * 37 + y * 91) % 256 for y in range(h) for x in range(w)]
    case("gray8", w, h, "/ColorSpace /DeviceGray /BitsPerComponent 8", pack(s, 8, w, 1),
         [(v, v, v, 255) for v in s])

    # 8-bit CMYK: the engine's own corner table, not poppler's conversion.
    w, h = 4, 4
    s = [[0, 255, 128, 30, 200][(x + y + c) % 5] for y in range(h) for x in range(w)
         for c in range(4)]
    case("cmyk8", w, h, "/ColorSpace /DeviceCMYK /BitsPerComponent 8", pack(s, 8, w, 4),
         [cmyk_rgb(*s[i:i + 4]) + (255,) for i in range(0, len(s), 4)], poppler=False)

    # 4-bit Indexed over DeviceRGB, odd width (rows end mid-byte), hival 11: indices 12..15
    # read entry 11.
    w, h = 5, 4
    hival = 11
    lut = [((i * 20) % 256, (255 - i * 21) % 256, (i * i * 3) % 256) for i in range(hival + 1)]
    lut_hex = "".join("%02X%02X%02X" % e for e in lut)
    s = [(x * 3 + y * 5) % 16 for y in range(h) for x in range(w)]
    case("indexed4", w, h, "/ColorSpace [/Indexed /DeviceRGB %d <%s>] /BitsPerComponent 4" %
         (hival, lut_hex), pack(s, 4, w, 1),
         [lut[min(v, hival)] + (255,) for v in s])

    # 1-bit gray, width 11.
    w, h = 11, 3
    s = [(x * 7 + y * 3) % 5 < 2 and 1 or 0 for y in range(h) for x in range(w)]
    case("gray1", w, h, "/ColorSpace /DeviceGray /BitsPerComponent 1", pack(s, 1, w, 1),
         [(v * 255, v * 255, v * 255, 255) for v in s])

    # 1-bit gray with /Decode [0.25 0.75]: mid grays, no colour cast.
    lo, hi = to_fixed(0.25), to_fixed(0.75)
    case("gray1_decode", w, h,
         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [0.25 0.75]", pack(s, 1, w, 1),
         [(g, g, g, 255) for g in (fixed_to_byte(to_fixed(0.25 + v * 0.5)) for v in s)],
         poppler=False)

    # 16-bit RGB: the high byte of each sample.
    w, h = 3, 3
    s = [(x * 20000 + y * 7000 + c * 3001) % 65536 for y in range(h) for x in range(w)
         for c in range(3)]
    case("rgb16", w, h, "/ColorSpace /DeviceRGB /BitsPerComponent 16", pack(s, 16, w, 3),
         [(s[i] >> 8, s[i + 1] >> 8, s[i + 2] >> 8, 255) for i in range(0, len(s), 3)])

    # Image masks, painted blue: default decode paints 0 samples, [1 0] paints 1 samples.
    w, h = 9, 4
    s = [1 if (x + 2 * y) % 3 == 0 else 0 for y in range(h) for x in range(w)]
    fill = (0, 0, 255)
    paint = lambda on: fill + (255,) if on else (255, 255, 255, 0)
    case("imagemask01", w, h, "/ImageMask true /Decode [0 1]", pack(s, 1, w, 1),
         [paint(v == 0) for v in s], fill=fill)
    case("imagemask10", w, h, "/ImageMask true /BitsPerComponent 1 /Decode [1 0]",
         pack(s, 1, w, 1), [paint(v == 1) for v in s], fill=fill)

    # Colour keys: gray /Mask [0 0]; RGB keyed on every component.
    w, h = 6, 3
    s = [[0, 40, 0, 200, 0, 255][(x + y) % 6] for y in range(h) for x in range(w)]
    case("colorkey_gray", w, h, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 0]",
         pack(s, 8, w, 1), [(v, v, v, 0 if v == 0 else 255) for v in s])
    s = []
    for y in range(h):
        for x in range(w):
            s += [15, 35, 100] if (x + y) % 3 == 0 else [15, 100, 100] if (x + y) % 3 == 1 \
                else [90, 35, 100]
    rgb = [tuple(s[i:i + 3]) for i in range(0, len(s), 3)]
    keyed = lambda p: 10 <= p[0] <= 20 and 30 <= p[1] <= 40 and 0 <= p[2] <= 255
    case("colorkey_rgb", w, h,
         "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [10 20 30 40 0 255]",
         pack(s, 8, w, 3), [p + (0 if keyed(p) else 255,) for p in rgb])

    # Soft masks: same size, and half size (sampled up to the image).
    w, h = 6, 4
    s = [(x * 40 + c * 60 + y * 9) % 256 for y in range(h) for x in range(w) for c in range(3)]
    rgb = [tuple(s[i:i + 3]) for i in range(0, len(s), 3)]
    a = [(x * 50 + y * 30) % 256 for y in range(h) for x in range(w)]
    case("smask_same", w, h, "/ColorSpace /DeviceRGB /BitsPerComponent 8", pack(s, 8, w, 3),
         [rgb[i] + (a[i],) for i in range(w * h)],
         smask=("/Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8" % (w, h),
                pack(a, 8, w, 1)))
    sw, sh = 3, 2
    a2 = [[0, 255, 90][x] if y == 0 else [200, 10, 255][x] for y in range(sh) for x in range(sw)]
    case("smask_small", w, h, "/ColorSpace /DeviceRGB /BitsPerComponent 8", pack(s, 8, w, 3),
         [rgb[y * w + x] + (a2[(y * sh // h) * sw + x * sw // w],) for y in range(h)
          for x in range(w)],
         smask=("/Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8" % (sw, sh),
                pack(a2, 8, sw, 1)))

    # A /Mask stream finer than its image: the bitmap takes the mask's grid, colours sampled
    # from the image; mask samples 0 show the image.
    w, h, mw, mh = 4, 2, 8, 4
    s = [(x * 60 + c * 90 + y * 100) % 256 for y in range(h) for x in range(w) for c in range(3)]
    rgb = [tuple(s[i:i + 3]) for i in range(0, len(s), 3)]
    m = [1 if (x + y) % 3 == 0 else 0 for y in range(mh) for x in range(mw)]
    case("stencil_mask", w, h, "/ColorSpace /DeviceRGB /BitsPerComponent 8", pack(s, 8, w, 3),
         [rgb[(y * h // mh) * w + x * w // mw] + (0 if m[y * mw + x] else 255,)
          for y in range(mh) for x in range(mw)],
         smask=("/Width %d /Height %d /ImageMask true" % (mw, mh), pack(m, 1, mw, 1)),
         out_size=(mw, mh), poppler=False)

    # A row of three 4-bit samples: two bytes, the last four bits skipped.
    w, h = 3, 2
    s = [3, 12, 7, 15, 0, 9]
    case("gray4_row3", w, h, "/ColorSpace /DeviceGray /BitsPerComponent 4", pack(s, 4, w, 1),
         [(unit_byte(v, 15),) * 3 + (255,) for v in s])

    # Inline images with the abbreviated keys, names and filter.
    w, h = 4, 3
    s = [(x * 60 + y * 30 + c * 50) % 256 for y in range(h) for x in range(w) for c in range(3)]
    case("inline_rgb", w, h, "/W 4 /H 3 /CS /RGB /BPC 8", pack(s, 8, w, 3),
         [tuple(s[i:i + 3]) + (255,) for i in range(0, len(s), 3)], inline=True)
    g = [(x * 80 + y * 40) % 256 for y in range(h) for x in range(w)]
    inner = pack(g, 8, w, 1)
    data = HexData(inner.hex().upper().encode() + b">")
    data.inner = inner
    case("inline_gray_ahx", w, h, "/W 4 /H 3 /CS /G /BPC 8 /F /AHx", data,
         [(v, v, v, 255) for v in g], inline=True)
    k = [[0, 128, 255, 60][(x + y + c) % 4] for y in range(h) for x in range(w) for c in range(4)]
    case("inline_cmyk", w, h, "/W 4 /H 3 /CS /CMYK /BPC 8 /D [1 0 1 0 1 0 1 0]",
         pack(k, 8, w, 4),
         [cmyk_rgb(*(255 - v for v in k[i:i + 4])) + (255,) for i in range(0, len(k), 4)],
         inline=True, poppler=False)
    idx = [(x + y) % 3 for y in range(h) for x in range(w)]
    case("inline_indexed", w, h, "/W 4 /H 3 /CS [/I /RGB 2 <FF000000FF000000FF>] /BPC 2",
         pack(idx, 2, w, 1),
         [[(255, 0, 0), (0, 255, 0), (0, 0, 255)][v] + (255,) for v in idx], inline=True)
    m = [1 if (x ^ y) & 1 else 0 for y in range(h) for x in range(w)]
    case("inline_mask", w, h, "/W 4 /H 3 /IM true /D [1 0]", pack(m, 1, w, 1),
         [(255, 0, 0, 255) if v else (255, 255, 255, 0) for v in m], fill=(255, 0, 0),
         inline=True)
    return cases


def write_pages(cases, path, k, points_per_pixel):
    """One page per case, the image `k` times enlarged, each image pixel `points_per_pixel`
    points square. Returns the manifest."""
    pdf = Pdf()
    page_nums = []
    manifest = []
    for page_index, c in enumerate(cases):
        w, h = c["w"] * k, c["h"] * k
        pw, ph = "%g" % (w * points_per_pixel), "%g" % (h * points_per_pixel)
        data = enlarge(c["data"], k) if k > 1 else c["data"]
        fill = "%g %g %g rg " % tuple(v / 255 for v in c["fill"]) if c["fill"] else ""
        if c["inline"]:
            d = c["dict"].replace("/W %d /H %d" % (c["w"], c["h"]), "/W %d /H %d" % (w, h))
            content = ("q %s%s 0 0 %s 0 0 cm BI " % (fill, pw, ph)).encode() + d.encode() + \
                b" ID " + data + b"\nEI Q\n"
            resources = "<< >>"
        else:
            extra = ""
            if c["smask"]:
                mdict, mdata = c["smask"]
                if k > 1:
                    mw, mh = mdata.width, len(mdata.samples) // (mdata.width * mdata.comps)
                    mdict = mdict.replace("/Width %d /Height %d" % (mw, mh),
                                          "/Width %d /Height %d" % (mw * k, mh * k))
                    mdata = enlarge(mdata, k)
                sm = pdf.stream("/Type /XObject /Subtype /Image " + mdict, mdata)
                key = "/Mask" if "/ImageMask" in mdict else "/SMask"
                extra = " %s %d 0 R" % (key, sm)
            im = pdf.stream("/Type /XObject /Subtype /Image /Width %d /Height %d %s%s" %
                            (w, h, c["dict"], extra), data)
            content = ("q %s%s 0 0 %s 0 0 cm /Im0 Do Q\n" % (fill, pw, ph)).encode()
            resources = "<< /XObject << /Im0 %d 0 R >> >>" % im
        cs = pdf.stream("", content)
        page_nums.append(pdf.add("<< /Type /Page /Parent PAGES /MediaBox [0 0 %s %s] "
                                 "/Resources %s /Contents %d 0 R >>" % (pw, ph, resources, cs)))
        entry = {"name": c["name"], "page": page_index + 1, "width": c["out"][0],
                 "height": c["out"][1], "inline": bool(c["inline"])}
        if c["fill"]:
            entry["fill"] = list(c["fill"])
        if c["inline"]:
            # The interpreter's part (finding BI ... ID ... EI) is not under test here.
            entry["inline_dict"] = c["dict"]
            entry["inline_data"] = c["data"].hex()
        if c["poppler"]:
            entry["poppler"] = True
        manifest.append(entry)
    pages = len(pdf.objs) + 1
    kids = " ".join("%d 0 R" % n for n in page_nums)
    for n in page_nums:
        pdf.objs[n - 1] = pdf.objs[n - 1].replace("PAGES", "%d 0 R" % pages)
    pdf.add("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(page_nums)))
    pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.write(path, pages)
    return manifest


# Images no renderer can draw, each on its own page before a red square that must still be
# drawn: (what, image dictionary entries, data). Object 1 of each page is the image.
HOSTILE = [
    ("width 0", "/Width 0 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x80" * 16),
    ("width -5", "/Width -5 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x80" * 16),
    ("width 2^30", "/Width 1073741824 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
     b"\x80" * 16),
    ("100000 squared", "/Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 8",
     b"\x80" * 16),
    ("no height", "/Width 4 /ColorSpace /DeviceGray /BitsPerComponent 8", b"\x80" * 16),
    ("32 bits", "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 32", b"\x80" * 64),
    ("7 bits", "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 7", b"\x80" * 16),
    ("no depth", "/Width 4 /Height 4 /ColorSpace /DeviceRGB", b"\x80" * 48),
    ("bad decode", "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [0 1]",
     b"\x80" * 48),
    ("short data", "/Width 400 /Height 400 /ColorSpace /DeviceRGB /BitsPerComponent 8",
     b"\x80" * 10),
    ("self mask", "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask SELF "
     "/SMask SELF", b"\x80" * 16),
]


def write_hostile(path):
    pdf = Pdf()
    page_nums = []
    for what, entries, data in HOSTILE:
        num = len(pdf.objs) + 1
        pdf.stream("/Type /XObject /Subtype /Image " + entries.replace("SELF", "%d 0 R" % num),
                   data)
        content = b"q 100 0 0 100 0 0 cm /Im0 Do Q 1 0 0 rg 20 20 40 40 re f\n"
        cs = pdf.stream("", content)
        page_nums.append(pdf.add("<< /Type /Page /Parent PAGES /MediaBox [0 0 100 100] "
                                 "/Resources << /XObject << /Im0 %d 0 R >> >> /Contents %d 0 R >>"
                                 % (num, cs)))
    pages = len(pdf.objs) + 1
    for n in page_nums:
        pdf.objs[n - 1] = pdf.objs[n - 1].replace("PAGES", "%d 0 R" % pages)
    pdf.add("<< /Type /Pages /Kids [%s] /Count %d >>" %
            (" ".join("%d 0 R" % n for n in page_nums), len(page_nums)))
    pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)
    pdf.write(path, pages)


def main():
    os.chdir(HERE)
    os.makedirs("expected", exist_ok=True)
    os.makedirs("poppler", exist_ok=True)
    cases = build()
    for c in cases:
        write_pam("expected/%s.pam" % c["name"], c["out"][0], c["out"][1], c["expected"])
    manifest = write_pages(cases, "decode.pdf", 1, PX)
    # The same images enlarged 20 times, one image pixel per output pixel at 150 dpi (200
    # pixels per inch on the page), for comparing whole pages with other renderers: upscaled
    # tiny images would compare their smoothing instead of their decoding.
    write_pages(cases, "render.pdf", 20, 72 / 200)

    write_hostile("hostile.pdf")

    # pdfimages' own reading of every image (inline ones included): the first image of each
    # page is the picture, a second one its soft mask.
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["pdfimages", "-png", "-p", "decode.pdf", os.path.join(tmp, "im")],
                       check=True)
        listing = subprocess.run(["pdfimages", "-list", "decode.pdf"], check=True,
                                 capture_output=True, text=True).stdout.splitlines()[2:]
        for entry in manifest:
            rows = [line.split() for line in listing if int(line.split()[0]) == entry["page"]]
            if not entry.get("poppler"):
                continue
            for row in rows:
                name = "%s/im-%03d-%03d.png" % (tmp, entry["page"], int(row[1]))
                suffix = "_mask" if row[2] in ("smask", "mask", "stencil") else ""
                png_to_pam(name, "poppler/%s%s.pam" % (entry["name"], suffix))
                if suffix:
                    # pdfimages writes a stencil white where a sample is 0, whatever its
                    # /Decode says.
                    entry["poppler_mask"] = row[2] if row[2] != "stencil" else \
                        "stencil_inverted" if "[1 0]" in cases[entry["page"] - 1]["dict"] \
                        else "stencil"
                check_against_poppler(entry)

    with open("cases.json", "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
