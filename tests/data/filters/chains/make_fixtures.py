#!/usr/bin/env python3
"""Stream data encoded through chains of filters with python3's own codecs, for the chain
builder's tests. Each <name>.bin holds the encoded bytes; plain.bin the data they decode to.
Run from this folder: python3 make_fixtures.py"""
import base64
import zlib

plain = b"".join(b"row %04d: the quick brown fox\n" % i for i in range(200))


def run_length(data):
    out = bytearray()
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out.append(len(chunk) - 1)
        out += chunk
    return bytes(out + b"\x80")


def png_up(data, columns):
    # PNG predictor 12 (Up) on rows of `columns` bytes.
    out, prev = bytearray(), bytes(columns)
    for i in range(0, len(data), columns):
        row = data[i:i + columns].ljust(columns, b"\0")
        out.append(2)
        out += bytes((row[j] - prev[j]) & 0xFF for j in range(columns))
        prev = row
    return bytes(out)


assert len(plain) % 30 == 0
fixtures = {
    # /Filter [/ASCIIHexDecode /FlateDecode]
    "ahx_fl": zlib.compress(plain).hex().upper().encode() + b">",
    # /Filter [/ASCII85Decode /RunLengthDecode]
    "a85_rl": base64.a85encode(run_length(plain)) + b"~>",
    # /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 30 >>
    "fl_png": zlib.compress(png_up(plain, 30)),
}
for name, data in fixtures.items():
    open(name + ".bin", "wb").write(data)
open("plain.bin", "wb").write(plain)
