#!/usr/bin/env python3
"""Makes the JBIG2 fixtures of the JBIG2 filter tests.

Every picture starts as a PBM image written here. Bitmaps are MMR-coded by libtiff's G4
encoder (tiffcp -c g4) and wrapped in embedded JBIG2 segments (no file header), as a PDF
holds them:

  generic.pbm / generic.jb2        100 x 50, one MMR generic region, end-of-page segment
  odd.pbm / odd.jb2                37 x 23 noise, MMR generic region, no end-of-page segment
  halftone.pbm / halftone.jb2      100 x 52 page whose one halftone region draws its cells
  halftone.globals                 from the two 8 x 8 patterns of the pattern dictionary in
                                   this global segments stream (MMR-coded patterns and grid)
  text.pbm / text.jb2              70 x 30 page whose Huffman-coded text region places the
  text.globals                     three symbols of the symbol dictionary held by this global
                                   segments stream (Huffman-coded, MMR-coded symbol bitmaps)

Run it from anywhere; it rewrites the files beside it.
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- pictures ---------------------------------------------------------------------------

def blank(w, h):
    return [[0] * w for _ in range(h)]


def generic_picture():
    w, h = 100, 50
    px = blank(w, h)
    for x in range(w):  # frame
        px[0][x] = px[h - 1][x] = 1
    for y in range(h):
        px[y][0] = px[y][w - 1] = 1
    for i in range(40):  # diagonal
        px[5 + i][10 + i] = 1
    for y in range(10, 30):  # checker block
        for x in range(60, 90):
            px[y][x] = ((x // 3) + (y // 3)) & 1
    for y in range(35, 45):  # solid bar reaching the right edge
        for x in range(55, 100):
            px[y][x] = 1
    return px


def noise_picture():
    w, h = 37, 23
    seed = 12345
    px = blank(w, h)
    for y in range(h):
        for x in range(w):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            px[y][x] = (seed >> 16) & 1
    return px


PATTERN_SIZE = 8
PATTERNS = [
    # 0: hollow square
    [[1 if x in (0, 7) or y in (0, 7) else 0 for x in range(8)] for y in range(8)],
    # 1: a cross
    [[1 if x == y or x == 7 - y else 0 for x in range(8)] for y in range(8)],
]
GRID_W, GRID_H = 12, 6
REGION_X, REGION_Y = 3, 2
HALFTONE_PAGE = (100, 52)


def grid_values():
    return [[(m * 5 + n * 3) % 7 % 2 for n in range(GRID_W)] for m in range(GRID_H)]


def halftone_picture():
    w, h = HALFTONE_PAGE
    px = blank(w, h)
    grid = grid_values()
    for m in range(GRID_H):
        for n in range(GRID_W):
            pat = PATTERNS[grid[m][n]]
            for y in range(PATTERN_SIZE):
                for x in range(PATTERN_SIZE):
                    px[REGION_Y + m * 8 + y][REGION_X + n * 8 + x] |= pat[y][x]
    return px


def collective_patterns():
    # All patterns side by side, as the pattern dictionary codes them.
    return [sum((p[y] for p in PATTERNS), []) for y in range(PATTERN_SIZE)]


# ---- PBM and MMR ------------------------------------------------------------------------

def pack_rows(px):
    out = bytearray()
    for row in px:
        for i in range(0, len(row), 8):
            byte = 0
            for b, v in enumerate(row[i:i + 8]):
                byte |= v << (7 - b)
            out.append(byte)
    return bytes(out)


def pbm(px):
    return b"P4\n%d %d\n" % (len(px[0]), len(px)) + pack_rows(px)


def bilevel_tiff(px):
    # Uncompressed, one strip, 0 = white (as in PBM and JBIG2).
    w, h = len(px[0]), len(px)
    raster = pack_rows(px)
    tags = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 0),
            (277, 3, 1), (278, 4, h), (279, 4, len(raster))]
    ifd_size = 2 + 12 * len(tags) + 4
    data_offset = 8 + ifd_size
    ifd = struct.pack("<H", len(tags))
    for tag, typ, val in tags:
        if tag == 273:
            val = data_offset
        ifd += struct.pack("<HHI", tag, typ, 1) + (struct.pack("<HH", val, 0) if typ == 3
                                                    else struct.pack("<I", val))
    ifd += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8) + ifd + raster


def strip_of(tiff):
    assert tiff[:4] == b"II*\0"
    (ifd,) = struct.unpack_from("<I", tiff, 4)
    (count,) = struct.unpack_from("<H", tiff, ifd)
    fields = {}
    for i in range(count):
        tag, typ, n, val = struct.unpack_from("<HHII", tiff, ifd + 2 + 12 * i)
        if typ == 3:
            val &= 0xFFFF
        fields[tag] = (n, val)
    assert fields[259][1] == 4, "not G4"
    assert fields[273][0] == 1 and fields[279][0] == 1, "more than one strip"
    assert fields.get(266, (1, 1))[1] == 1, "bits not most significant first"
    offset, size = fields[273][1], fields[279][1]
    return tiff[offset:offset + size]


def mmr(px):
    """T.6 (MMR) code of the bitmap through libtiff, ending with EOFB."""
    h = len(px)
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.tif"), os.path.join(tmp, "out.tif")
        with open(src, "wb") as f:
            f.write(bilevel_tiff(px))
        subprocess.run(["tiffcp", "-s", "-r", str(h), "-c", "g4", src, dst], check=True)
        with open(dst, "rb") as f:
            return strip_of(f.read())


# ---- JBIG2 segments ---------------------------------------------------------------------

def segment(number, seg_type, page, data, referred=()):
    assert len(referred) <= 4 and all(r <= 256 for r in referred) and number < 256
    head = struct.pack(">IB", number, seg_type)
    head += bytes([len(referred) << 5]) + bytes(referred)
    head += bytes([page]) + struct.pack(">I", len(data))
    return head + data


def page_info(w, h):
    # 72 dpi both ways; eventually lossless, default pixel 0, combination OR, no striping.
    return struct.pack(">IIIIBH", w, h, 72, 72, 0x01, 0)


def region_info(w, h, x, y):
    return struct.pack(">IIIIB", w, h, x, y, 0)


def generic_region(px):
    w, h = len(px[0]), len(px)
    return region_info(w, h, 0, 0) + bytes([0x01]) + mmr(px)  # MMR, no AT pixels


def pattern_dictionary():
    flags = 0x01  # HDMMR
    graymax = len(PATTERNS) - 1
    return struct.pack(">BBBI", flags, PATTERN_SIZE, PATTERN_SIZE, graymax) + \
        mmr(collective_patterns())


def halftone_region():
    grid = grid_values()
    # One pattern bit per cell: the gray-scale image is a single MMR bitplane.
    flags = 0x01  # HMMR, template 0, no skip, combination OR, default pixel 0
    grid_vectors = struct.pack(">IIiiHH", GRID_W, GRID_H, 0, 0, PATTERN_SIZE * 256, 0)
    return region_info(GRID_W * 8, GRID_H * 8, REGION_X, REGION_Y) + bytes([flags]) + \
        grid_vectors + mmr(grid)


# ---- Huffman coding (standard tables) ------------------------------------------------------

class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def put_code(self, code):
        self.bits.extend(int(b) for b in code)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def raw(self, data):
        self.align()
        for byte in data:
            self.put(byte, 8)

    def bytes(self):
        self.align()
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2)
                     for i in range(0, len(self.bits), 8))


def prefix_codes(lengths):
    """Canonical prefix codes from code lengths, assigned in line order (0 = unused line)."""
    codes = [None] * len(lengths)
    first = 0
    for length in range(1, max(lengths) + 1):
        if length > 1:
            first = (first + lengths.count(length - 1)) * 2
        code = first
        for i, x in enumerate(lengths):
            if x == length:
                codes[i] = format(code, "0%db" % length)
                code += 1
    return codes


class Table:
    """A standard table: lines of (prefix length, range length, range low), then the lower
    and upper range lines and, for tables with one, the out-of-band line."""

    def __init__(self, lines, low, high, oob=None):
        self.lines = lines
        all_lengths = [p for p, _, _ in lines] + [low, high] + ([oob] if oob else [])
        self.codes = prefix_codes(all_lengths)
        self.oob = self.codes[-1] if oob else None

    def put(self, bits, value):
        for (prefix, range_len, low), code in zip(self.lines, self.codes):
            if prefix and low <= value < low + (1 << range_len):
                bits.put_code(code)
                bits.put(value - low, range_len)
                return
        raise ValueError("value %d needs a range line" % value)

    def put_oob(self, bits):
        bits.put_code(self.oob)


TABLE_B1 = Table([(1, 4, 0), (2, 8, 16), (3, 16, 272)], 0, 3)
TABLE_B2 = Table([(1, 0, 0), (2, 0, 1), (3, 0, 2), (4, 3, 3), (5, 6, 11)], 0, 6, oob=6)
TABLE_B4 = Table([(1, 0, 1), (2, 0, 2), (3, 0, 3), (4, 3, 4), (5, 6, 12)], 0, 5)
TABLE_B6 = Table([(5, 10, -2048), (4, 9, -1024), (4, 8, -512), (4, 7, -256), (5, 6, -128),
                  (5, 5, -64), (4, 5, -32), (2, 7, 0), (3, 7, 128), (3, 8, 256), (4, 9, 512),
                  (4, 10, 1024)], 6, 6)
TABLE_B8 = Table([(8, 3, -15), (9, 1, -7), (8, 1, -5), (9, 0, -3), (7, 0, -2), (4, 0, -1),
                  (2, 1, 0), (5, 0, 2), (6, 0, 3), (3, 4, 4), (6, 1, 20), (4, 4, 22),
                  (4, 5, 38), (5, 6, 70), (5, 7, 134), (6, 7, 262), (7, 8, 390),
                  (6, 10, 646)], 9, 9, oob=2)
TABLE_B11 = Table([(1, 0, 1), (2, 1, 2), (4, 0, 4), (4, 1, 5), (5, 1, 7), (5, 2, 9), (6, 2, 13),
                   (7, 2, 17), (7, 3, 21), (7, 4, 29), (7, 5, 45), (7, 6, 77)], 0, 7)


# ---- symbol dictionary and text region -------------------------------------------------------

def glyph(rows):
    return [[1 if c == "#" else 0 for c in row] for row in rows]


# In dictionary order: height classes by increasing height, widths not decreasing in a class.
SYMBOLS = [
    glyph(["##",
           "##"]),
    glyph(["#...",
           "#...",
           "#...",
           "#...",
           "#...",
           "#...",
           "####"]),
    glyph(["#####",
           "..#..",
           "..#..",
           "..#..",
           "..#..",
           "..#..",
           "..#.."]),
]
TEXT_PAGE = (70, 30)
TEXT_REGION = (60, 24, 5, 3)  # width, height, x, y
# Strips of (top row, [(symbol, left column), ...]) inside the region.
TEXT_STRIPS = [
    (1, [(1, 2), (2, 7), (0, 14), (1, 20)]),
    (12, [(2, 5), (1, 12), (0, 17), (2, 40)]),
]


def symbol_dictionary():
    bits = Bits()
    height = 0
    classes = []
    for s in SYMBOLS:
        if not classes or len(s) != len(classes[-1][0]):
            classes.append([])
        classes[-1].append(s)
    for members in classes:
        TABLE_B4.put(bits, len(members[0]) - height)  # height class delta
        height = len(members[0])
        width = 0
        for s in members:
            TABLE_B2.put(bits, len(s[0]) - width)  # symbol width delta
            width = len(s[0])
        TABLE_B2.put_oob(bits)
        collective = [sum((s[y] for s in members), []) for y in range(height)]
        code = mmr(collective)
        TABLE_B1.put(bits, len(code))  # the collective bitmap's size: MMR-coded
        bits.raw(code)
    TABLE_B1.put(bits, 0)  # export flags: no symbol left out,
    TABLE_B1.put(bits, len(SYMBOLS))  # then every symbol exported
    flags = 0x0001  # SDHUFF; standard tables B.4, B.2, B.1; no refinement
    head = struct.pack(">HII", flags, len(SYMBOLS), len(SYMBOLS))
    return head + bits.bytes()


def text_region():
    bits = Bits()
    # Symbol ID codes: lengths 2, 2, 1 sent as run codes 2, 2, 1 (both run codes 1 bit long).
    lengths = [2, 2, 1]
    run_code_lengths = [0] * 35
    run_code_lengths[1] = run_code_lengths[2] = 1
    for n in run_code_lengths:
        bits.put(n, 4)
    run_codes = prefix_codes(run_code_lengths)
    for n in lengths:
        bits.put_code(run_codes[n])
    bits.align()
    symbol_codes = prefix_codes(lengths)

    strip_t = -1
    TABLE_B11.put(bits, 1)  # the first strip T is minus this
    first_s = 0
    instances = 0
    for top, placed in TEXT_STRIPS:
        TABLE_B11.put(bits, top - strip_t)
        strip_t = top
        cur_s = None
        for symbol, left in placed:
            if cur_s is None:
                TABLE_B6.put(bits, left - first_s)
                first_s = left
            else:
                TABLE_B8.put(bits, left - cur_s)
            bits.put_code(symbol_codes[symbol])
            cur_s = left + len(SYMBOLS[symbol][0]) - 1  # the glyph's right column
            instances += 1
        TABLE_B8.put_oob(bits)  # end of strip

    w, h, x, y = TEXT_REGION
    # SBHUFF, one strip row, reference corner top left, OR, default pixel 0, no offset.
    flags = 0x0001 | (1 << 4)
    huffman_flags = 0x0000  # tables B.6, B.8, B.11 (refinement tables unused)
    return region_info(w, h, x, y) + struct.pack(">HHI", flags, huffman_flags, instances) + \
        bits.bytes()


def text_picture():
    w, h = TEXT_PAGE
    _, _, rx, ry = TEXT_REGION
    px = blank(w, h)
    for top, placed in TEXT_STRIPS:
        for symbol, left in placed:
            for gy, row in enumerate(SYMBOLS[symbol]):
                for gx, v in enumerate(row):
                    px[ry + top + gy][rx + left + gx] |= v
    return px


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    g = generic_picture()
    write("generic.pbm", pbm(g))
    write("generic.jb2",
          segment(0, 48, 1, page_info(100, 50)) +
          segment(1, 39, 1, generic_region(g)) +  # immediate lossless generic region
          segment(2, 49, 1, b""))

    o = noise_picture()
    write("odd.pbm", pbm(o))
    write("odd.jb2",
          segment(0, 48, 1, page_info(37, 23)) +
          segment(1, 38, 1, generic_region(o)))  # immediate generic region, page left open

    # Page streams whose one region draws from the dictionary in segment 0 of the globals.
    def page_over_globals(size, region_type, region):
        return (segment(1, 48, 1, page_info(*size)) +
                segment(2, region_type, 1, region, referred=(0,)) +
                segment(3, 49, 1, b""))

    write("halftone.pbm", pbm(halftone_picture()))
    write("halftone.globals", segment(0, 16, 0, pattern_dictionary()))
    write("halftone.jb2", page_over_globals(HALFTONE_PAGE, 23, halftone_region()))  # immediate

    write("text.pbm", pbm(text_picture()))
    write("text.globals", segment(0, 0, 0, symbol_dictionary()))
    write("text.jb2", page_over_globals(TEXT_PAGE, 6, text_region()))  # immediate text region

if __name__ == "__main__":
    main()
