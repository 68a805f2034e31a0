#!/usr/bin/env python3
"""image_diff.py A B: compares two images of the same size (24/32-bit BMP, binary PPM or PGM)
and prints "PSNR FAR WIDTH HEIGHT": the peak signal-to-noise ratio in dB over the RGB channels
(100 for identical images) and the share in percent of pixels whose channels differ by more
than a quarter of the range. "size A: W H" alone prints an image's size. Pure python, no
pixel limits, so very wide pages compare too."""
import math
import struct
import sys


def read_bmp(data):
    offset, = struct.unpack_from("<I", data, 10)
    w, h, _, bpp, compression = struct.unpack_from("<iiHHI", data, 18)
    if bpp not in (24, 32) or compression not in (0, 3):
        raise ValueError("unsupported BMP")
    step = bpp // 8
    stride = (w * step + 3) & ~3
    rows = []
    for y in range(abs(h)):
        src = y if h < 0 else abs(h) - 1 - y
        line = data[offset + src * stride: offset + src * stride + w * step]
        rgb = bytearray(w * 3)
        rgb[0::3] = line[2::step]
        rgb[1::3] = line[1::step]
        rgb[2::3] = line[0::step]
        rows.append(bytes(rgb))
    return w, abs(h), rows


def read_pnm(data):
    fields, pos = [], 2
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(data[start:pos]))
    pos += 1
    w, h, _ = fields
    channels = 3 if data[:2] == b"P6" else 1
    rows = []
    for y in range(h):
        line = data[pos + y * w * channels: pos + (y + 1) * w * channels]
        if channels == 1:
            rgb = bytearray(w * 3)
            rgb[0::3] = rgb[1::3] = rgb[2::3] = line
            line = bytes(rgb)
        rows.append(line)
    return w, h, rows


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"BM":
        return read_bmp(data)
    if data[:2] in (b"P6", b"P5"):
        return read_pnm(data)
    raise ValueError(path + ": not a BMP or PNM file")


def main():
    if sys.argv[1] == "size":
        w, h, _ = read(sys.argv[2])
        print(w, h)
        return 0
    wa, ha, a = read(sys.argv[1])
    wb, hb, b = read(sys.argv[2])
    if (wa, ha) != (wb, hb):
        print("0 100 %d %d" % (wa, ha))
        return 0
    squares = 0
    far = 0
    for ra, rb in zip(a, b):
        if ra == rb:
            continue
        d = [abs(x - y) for x, y in zip(ra, rb)]
        squares += sum(v * v for v in d)
        far += sum(1 for i in range(0, len(d), 3) if max(d[i], d[i + 1], d[i + 2]) > 64)
    n = wa * ha * 3
    psnr = 100.0 if squares == 0 else min(100.0, 10 * math.log10(255 * 255 * n / squares))
    print("%.2f %.2f %d %d" % (psnr, 100.0 * far / (wa * ha), wa, ha))
    return 0


if __name__ == "__main__":
    sys.exit(main())
