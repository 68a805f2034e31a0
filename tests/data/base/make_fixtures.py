#!/usr/bin/env python3
"""Oracle tables for the utility tests, computed with python3's own codecs and an
independent MurmurHash2. Run from this folder: python3 make_fixtures.py"""
import random

# Windows-1252: byte -> code point ("-" where Python's codec leaves the byte undefined).
with open("cp1252.txt", "w") as f:
    for b in range(256):
        try:
            f.write(f"{b} {ord(bytes([b]).decode('cp1252'))}\n")
        except UnicodeDecodeError:
            f.write(f"{b} -\n")


def murmur2(data: bytes, seed: int) -> int:
    m, mask = 0x5BD1E995, 0xFFFFFFFF
    h = (seed ^ len(data)) & mask
    n4 = len(data) // 4 * 4
    for i in range(0, n4, 4):
        k = int.from_bytes(data[i:i + 4], "little")
        k = (k * m) & mask
        k ^= k >> 24
        k = (k * m) & mask
        h = ((h * m) & mask) ^ k
    tail = data[n4:]
    if len(tail) >= 3:
        h ^= tail[2] << 16
    if len(tail) >= 2:
        h ^= tail[1] << 8
    if len(tail) >= 1:
        h = ((h ^ tail[0]) * m) & mask
    h ^= h >> 13
    h = (h * m) & mask
    h ^= h >> 15
    return h


rng = random.Random(1234)
with open("murmur2.txt", "w") as f:
    cases = [(b"", 0), (b"", 0x9747B28C), (b"a", 0), (b"ab", 1), (b"abc", 2), (b"abcd", 3),
             (b"The quick brown fox jumps over the lazy dog", 0x9747B28C)]
    for n in (5, 6, 7, 63, 64, 1000):
        cases.append((bytes(rng.randrange(256) for _ in range(n)), rng.randrange(1 << 32)))
    for data, seed in cases:
        f.write(f"{seed} {murmur2(data, seed)} {data.hex() or '-'}\n")

# "FEFF" hex texts and their UTF-16 code units through the utf-16-be codec.
with open("hex_wide.txt", "w") as f:
    texts = ["Hi", "Grüße", "日本語", "a\U0001F600b", "€uro", "x" * 600]
    for t in texts:
        hexdigits = "FEFF" + t.encode("utf-16-be").hex().upper()
        units = t.encode("utf-16-be")
        f.write(hexdigits + " " + " ".join(str(int.from_bytes(units[i:i + 2], "big"))
                                           for i in range(0, len(units), 2)) + "\n")
