#!/usr/bin/env python3
"""Makes the filter fixtures: zlib streams from python3's zlib, PNG IDAT data from
ImageMagick, TIFF strips (Deflate, LZW, PackBits, with and without horizontal differencing)
from tiffcp, and the text encodings from python3's codecs.

Run from this folder: ./make_fixtures.py   (needs python3, ImageMagick's convert, tiffcp)
Every case is listed in manifest.txt as: kind encoded-file decoded-file parameters...
"""
import base64
import binascii
import os
import random
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
manifest = []


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def run(*args):
    subprocess.run(args, check=True, cwd=HERE)


def sample_text(size, seed):
    """Compressible bytes that look like PDF content with some binary noise."""
    rng = random.Random(seed)
    words = [b"BT", b"ET", b"Tf", b"Td", b"Tj", b"re", b"f", b"q", b"Q", b"cm", b"/F1", b"12",
             b"0.5", b"(Hello)", b"(world)", b"[1 2 3]", b"<<", b">>", b"\n"]
    out = bytearray()
    while len(out) < size:
        r = rng.random()
        if r < 0.85:
            out += rng.choice(words) + b" "
        elif r < 0.95:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
        else:
            out += bytes([rng.randrange(256)]) * rng.randrange(3, 300)
    return bytes(out[:size])


# --- zlib: levels, strategies, sizes and sync flushes ---------------------------------------
text = sample_text(70000, 1)
write("text.bin", text)
STRATEGIES = {"default": zlib.Z_DEFAULT_STRATEGY, "filtered": zlib.Z_FILTERED,
              "huffman": zlib.Z_HUFFMAN_ONLY, "rle": zlib.Z_RLE, "fixed": zlib.Z_FIXED}
for level in range(10):
    name = f"zlib_l{level}.z"
    write(name, zlib.compress(text, level))
    manifest.append(f"zlib {name} text.bin")
for sname, strategy in STRATEGIES.items():
    c = zlib.compressobj(9, zlib.DEFLATED, 15, 9, strategy)
    name = f"zlib_{sname}.z"
    write(name, c.compress(text) + c.flush())
    manifest.append(f"zlib {name} text.bin")
for size in (0, 1, 32767, 32768, 65536 + 300):
    for level in ((0, 6) if size < 65536 else (6,)):
        name = f"zlib_size{size}_l{level}.z"
        write(name, zlib.compress(text[:size], level))
        manifest.append(f"zlib {name} text.bin {size}")
# Huffman blocks, each sync flush adding an empty stored block at an odd bit position, and
# random bytes in between that deflate stores as they are.
noise = bytes(random.Random(2).randrange(256) for _ in range(3000))
sync_input = text[:5000] + text[5000:5001] + noise + text[5001:9000] + text[9000:20000]
c = zlib.compressobj(6)
parts = []
for piece in [text[:5000], text[5000:5001], noise, text[5001:9000], b"", text[9000:20000]]:
    parts.append(c.compress(piece))
    parts.append(c.flush(zlib.Z_SYNC_FLUSH))
parts.append(c.flush())
write("zlib_sync.z", b"".join(parts))
write("text_sync.bin", sync_input)
manifest.append("zlib zlib_sync.z text_sync.bin")

# --- PNG: IDAT data from ImageMagick with each filter type ------------------------------------


def png_idat(path):
    data = open(path, "rb").read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return header, idat


PNG_CASES = [
    # name, ImageMagick source, output type, colours
    ("rgb8", ["rose:"], "PNG24:", 3),
    ("gray16", ["-size", "61x37", "plasma:fractal", "-colorspace", "gray", "-depth", "16"],
     "PNG:", 1),
    ("gray1", ["rose:", "-colorspace", "gray", "-threshold", "50%", "-depth", "1",
               "-type", "bilevel"], "PNG:", 1),
]
for name, source, prefix, colors in PNG_CASES:
    # This ImageMagick writes only None rows for filter values 1-4 and picks Sub, Up, Average
    # and Paeth row by row for 0 and 5; between them every filter type occurs.
    seen = set()
    for ftype in (1, 5):
        png = f"tmp_{name}_{ftype}.png"
        run("convert", "-seed", "3", *source, "-strip", "-define",
            f"png:compression-filter={ftype}", "-define", "png:compression-level=9",
            prefix + png)
        header, idat = png_idat(os.path.join(HERE, png))
        width, height, depth = header[0], header[1], header[2]
        assert header[3] in (0, 2), header  # gray or RGB, no palette
        colors = 3 if header[3] == 2 else 1
        idat_name = f"png_{name}_f{ftype}.z"
        write(idat_name, idat)
        # The expected pixels come from ImageMagick's own PNG reader.
        fmt = "rgb" if colors == 3 else "gray"
        pixels = subprocess.run(["convert", png, "-endian", "MSB", "-depth", str(depth),
                                 f"{fmt}:-"], cwd=HERE, check=True, capture_output=True).stdout
        raw_name = f"png_{name}.raw"
        rows = zlib.decompress(idat)
        stride = (width * colors * depth + 7) // 8
        seen |= {rows[y * (stride + 1)] for y in range(height)}
        if ftype == 1:
            plain = b"".join(rows[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
                             for y in range(height))
            assert plain == pixels, f"{name}: ImageMagick's pixels differ from the PNG rows"
            write(raw_name, pixels)
        manifest.append(f"png {idat_name} {raw_name} 15 {width} {colors} {depth}")
        os.remove(os.path.join(HERE, png))
    print(name, "PNG filter types", sorted(seen))
    if name == "rgb8":
        assert seen == {0, 1, 2, 3, 4}, seen

# --- TIFF strips written by tiffcp -------------------------------------------------------------


def tiff_strip(path):
    """The first strip's bytes and the image's sizes (little-endian classic TIFF, one strip)."""
    data = open(path, "rb").read()
    e = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(e + "I", data[4:8])
    (count,) = struct.unpack(e + "H", data[ifd:ifd + 2])
    tags = {}
    for i in range(count):
        entry = data[ifd + 2 + 12 * i:ifd + 14 + 12 * i]
        tag, typ, n = struct.unpack(e + "HHI", entry[:8])
        if typ == 3 and n == 1:
            (value,) = struct.unpack(e + "H", entry[8:10])
        else:
            (value,) = struct.unpack(e + "I", entry[8:12])
        tags[tag] = (typ, n, value)
    assert tags[273][1] == 1, "one strip expected"
    offset, size = tags[273][2], tags[279][2]
    bps = tags[258][2] if tags[258][1] == 1 else None
    return data[offset:offset + size], tags[256][2], tags[257][2], tags[277][2], bps


TIFF_SOURCES = [
    # name, ImageMagick source, depth, colours
    ("rgb8", ["rose:"], 8),
    ("gray16", ["-size", "61x37", "plasma:fractal", "-colorspace", "gray"], 16),
]
for name, source, depth in TIFF_SOURCES:
    plain = f"tmp_{name}.tif"
    run("convert", "-seed", "3", *source, "-depth", str(depth), "-compress", "none",
        "tmp_" + plain)
    run("tiffcp", "-B", "-r", "100000", "-c", "none", "tmp_" + plain, plain)
    os.remove(os.path.join(HERE, "tmp_" + plain))
    raw_strip, width, height, colors, _ = tiff_strip(os.path.join(HERE, plain))
    raw_name = f"tiff_{name}.raw"
    write(raw_name, raw_strip)
    for method, kind in (("zip", "flate"), ("zip:2", "flate"), ("lzw", "lzw"), ("lzw:2", "lzw"),
                         ("packbits", "rl")):
        if method == "packbits" and name != "rgb8":
            continue
        out = f"tmp_{name}_{method.replace(':', '_')}.tif"
        run("tiffcp", "-B", "-r", "100000", "-c", method, plain, out)
        strip, *_ = tiff_strip(os.path.join(HERE, out))
        predictor = 2 if method.endswith(":2") else 1
        enc_name = f"tiff_{name}_{method.replace(':', '_')}.bin"
        write(enc_name, strip)
        if kind == "rl":
            manifest.append(f"rl {enc_name} {raw_name}")
        else:
            manifest.append(f"{kind} {enc_name} {raw_name} {predictor} {width} {colors} {depth}")
        os.remove(os.path.join(HERE, out))
    os.remove(os.path.join(HERE, plain))

# --- LZW with EarlyChange 0 (a plain LZW encoder written here) ------------------------------


def lzw_encode(data, early):
    out_bits, nbits = 0, 0
    out = bytearray()

    def put(code, width):
        nonlocal out_bits, nbits
        out_bits = (out_bits << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((out_bits >> nbits) & 0xFF)

    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    put(256, width)
    w = b""
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        put(table[w], width)
        table[wc] = next_code
        next_code += 1
        if next_code + early == 4096:
            put(256, width)
            table = {bytes([i]): i for i in range(256)}
            next_code, width = 258, 9
        elif next_code + early in (513, 1025, 2049):
            # The decoder adds this entry one code later, so it widens one code later too.
            width += 1
        w = bytes([b])
    if w:
        put(table[w], width)
        # The decoder adds an entry for this code too and may widen before reading 257.
        next_code += 1
        if next_code + early in (513, 1025, 2049):
            width += 1
    put(257, width)
    if nbits:
        out.append((out_bits << (8 - nbits)) & 0xFF)
    return bytes(out)


lzw_text = text[:30000]
for early in (0, 1):
    name = f"lzw_early{early}.bin"
    write(name, lzw_encode(lzw_text, early))
    manifest.append(f"lzw {name} text.bin 1 1 1 8 {early} {len(lzw_text)}")

# --- Text encodings from python3's codecs, with white space put in ----------------------------
rng = random.Random(5)


def sprinkle(s):
    out = bytearray()
    for ch in s:
        if rng.random() < 0.08:
            out += rng.choice([b" ", b"\n", b"\r\n", b"\t", b"\x0c", b"\x00"])
        out.append(ch)
    return bytes(out)


blob = sample_text(5003, 9) + b"\0" * 8 + bytes(range(256))
write("blob.bin", blob)
write("blob.ahx", sprinkle(binascii.hexlify(blob)) + b">")
manifest.append("ahx blob.ahx blob.bin")
write("blob_lower.ahx", sprinkle(binascii.hexlify(blob).lower()) + b"\n>")
manifest.append("ahx blob_lower.ahx blob.bin")
write("blob.a85", sprinkle(base64.a85encode(blob, foldspaces=False, wrapcol=72)) + b"~>")
manifest.append("a85 blob.a85 blob.bin")
for cut in (1, 2, 3):
    piece = blob[:len(blob) - cut]
    write(f"blob{cut}.bin", piece)
    write(f"blob{cut}.a85", sprinkle(base64.a85encode(piece)) + b"~>")
    manifest.append(f"a85 blob{cut}.a85 blob{cut}.bin")

with open(os.path.join(HERE, "manifest.txt"), "w") as f:
    f.write("\n".join(manifest) + "\n")
