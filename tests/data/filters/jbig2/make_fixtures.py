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

    write("halftone.pbm", pbm(halftone_picture()))
    write("halftone.globals", segment(0, 16, 0, pattern_dictionary()))
    w, h = HALFTONE_PAGE
    write("halftone.jb2",
          segment(1, 48, 1, page_info(w, h)) +
          segment(2, 23, 1, halftone_region(), referred=(0,)) +  # immediate halftone region
          segment(3, 49, 1, b""))


if __name__ == "__main__":
    main()
