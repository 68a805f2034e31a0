#!/usr/bin/env python3
"""Makes the fax fixtures: bilevel PBM images and their fax encodings written by libtiff.

Each image is encoded into a one-strip TIFF through libtiff (called with ctypes), and the
raw strip is extracted into <image>.<variant>.fax. The decoder tests decode each strip with
the parameters that match its variant and compare the rows with the PBM raster.

Needs python3, libtiff (libtiff.so.6) and ImageMagick (for the text images).
Run from anywhere: python3 make_fixtures.py
"""
import ctypes
import ctypes.util
import os
import random
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# libtiff tags and values
IMAGEWIDTH, IMAGELENGTH, BITSPERSAMPLE, COMPRESSION = 256, 257, 258, 259
PHOTOMETRIC, FILLORDER, SAMPLESPERPIXEL, ROWSPERSTRIP = 262, 266, 277, 278
T4OPTIONS, FAXMODE = 292, 65536
CCITTRLE, CCITTFAX3, CCITTFAX4 = 2, 3, 4
G3_2D, G3_FILLBITS = 1, 4
FAXMODE_BYTEALIGN = 4

# name: (compression, T4Options, fax mode or None)
VARIANTS = {
    "g3-1d": (CCITTFAX3, 0, None),
    "g3-2d": (CCITTFAX3, G3_2D, None),
    "g3-1d-fill": (CCITTFAX3, G3_FILLBITS, None),  # each EOL ends on a byte boundary
    "g3-2d-fill": (CCITTFAX3, G3_2D | G3_FILLBITS, None),
    "g3-1d-aligned": (CCITTFAX3, 0, FAXMODE_BYTEALIGN),  # each EOL begins on a byte boundary
    "g4": (CCITTFAX4, None, None),
    "mh": (CCITTRLE, None, None),  # byte-aligned rows, no EOL codes
}

WIDTHS = [1, 10, 1728, 2481]
TEXT = "Rastrix fax check: The quick brown fox jumps over the lazy dog 0123456789."


def load_libtiff():
    lib = ctypes.CDLL(ctypes.util.find_library("tiff") or "libtiff.so.6")
    lib.TIFFOpen.restype = ctypes.c_void_p
    lib.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.TIFFClose.argtypes = [ctypes.c_void_p]
    lib.TIFFWriteScanline.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint32,
                                      ctypes.c_uint16]
    lib.TIFFRawStripSize.restype = ctypes.c_int64
    lib.TIFFRawStripSize.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
    lib.TIFFReadRawStrip.restype = ctypes.c_int64
    lib.TIFFReadRawStrip.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p,
                                     ctypes.c_int64]
    return lib


def set_field(lib, tif, tag, value):
    if lib.TIFFSetField(ctypes.c_void_p(tif), ctypes.c_uint32(tag), ctypes.c_int(value)) != 1:
        raise RuntimeError(f"TIFFSetField {tag}")


def encode(lib, width, height, rows, variant):
    compression, t4options, faxmode = VARIANTS[variant]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "x.tif").encode()
        tif = lib.TIFFOpen(path, b"w")
        for tag, value in [(IMAGEWIDTH, width), (IMAGELENGTH, height), (BITSPERSAMPLE, 1),
                           (SAMPLESPERPIXEL, 1), (COMPRESSION, compression),
                           (PHOTOMETRIC, 0), (FILLORDER, 1), (ROWSPERSTRIP, height)]:
            set_field(lib, tif, tag, value)
        if t4options is not None:
            set_field(lib, tif, T4OPTIONS, t4options)
        if faxmode is not None:
            set_field(lib, tif, FAXMODE, faxmode)
        for y, row in enumerate(rows):
            if lib.TIFFWriteScanline(tif, row, y, 0) != 1:
                raise RuntimeError("TIFFWriteScanline")
        lib.TIFFClose(tif)
        tif = lib.TIFFOpen(path, b"r")
        size = lib.TIFFRawStripSize(tif, 0)
        buf = ctypes.create_string_buffer(size)
        got = lib.TIFFReadRawStrip(tif, 0, buf, size)
        lib.TIFFClose(tif)
        return buf.raw[:got]


def pbm_rows(data):
    """Width, height and rows of a raw (P4) PBM."""
    fields, pos = [], 0
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    assert fields[0] == b"P4"
    width, height = int(fields[1]), int(fields[2])
    stride = (width + 7) // 8
    return width, height, [data[pos + y * stride:pos + (y + 1) * stride] for y in range(height)]


def make_pbm(width, height, pixel):
    """A P4 image from pixel(x, y) -> 1 for black."""
    stride = (width + 7) // 8
    out = bytearray(f"P4\n{width} {height}\n".encode())
    for y in range(height):
        row = bytearray(stride)
        for x in range(width):
            if pixel(x, y):
                row[x >> 3] |= 0x80 >> (x & 7)
        out += row
    return bytes(out)


def text_pbm(width):
    height = 40
    cmd = ["convert", "-size", f"{max(width, 2000)}x{height}", "xc:white", "+antialias",
           "-font", "DejaVu-Sans", "-pointsize", "22", "-fill", "black",
           "-annotate", "+3+28", TEXT + " " + TEXT[::-1],
           "-crop", f"{width}x{height}+0+0", "+repage", "-threshold", "50%", "pbm:-"]
    return subprocess.run(cmd, check=True, capture_output=True).stdout


def noise_pbm(width, seed):
    rng = random.Random(seed)
    bits = {(x, y) for y in range(16) for x in range(width) if rng.random() < 0.5}
    return make_pbm(width, 16, lambda x, y: (x, y) in bits)


def images():
    for width in WIDTHS:
        yield f"text_{width}", text_pbm(width)
        yield f"noise_{width}", noise_pbm(width, width)
        yield f"white_{width}", make_pbm(width, 6, lambda x, y: False)
        yield f"black_{width}", make_pbm(width, 6, lambda x, y: True)


def main():
    lib = load_libtiff()
    for name, pbm in images():
        with open(os.path.join(HERE, name + ".pbm"), "wb") as f:
            f.write(pbm)
        width, height, rows = pbm_rows(pbm)
        for variant in VARIANTS:
            strip = encode(lib, width, height, rows, variant)
            with open(os.path.join(HERE, f"{name}.{variant}.fax"), "wb") as f:
                f.write(strip)
    # Every run code of both colours: row i has a white run, a black run, then white.
    ladder = [(64 * (i % 41) + i, 64 * ((i * 17) % 41) + 63 - i) for i in range(64)]
    width = 5300
    pbm = make_pbm(width, len(ladder), lambda x, y: ladder[y][0] <= x < sum(ladder[y]))
    _, height, rows = pbm_rows(pbm)
    for variant in ["g3-1d", "g4"]:
        with open(os.path.join(HERE, f"ladder_{width}.{variant}.fax"), "wb") as f:
            f.write(encode(lib, width, height, rows, variant))


if __name__ == "__main__":
    main()
