#!/usr/bin/env python3
"""Writes streams.pdf: stream objects whose /Length is exact, short, long, indirect,
self-referencing, negative, not an integer or missing, plus a Flate stream made by zlib.
Run from this folder: python3 make_streams.py"""
import zlib

DATA = b"0123456789"  # every stream's data unless said otherwise
body = [b"%PDF-1.4\n"]


def obj(num, text):
    body.append(b"%d 0 obj\n" % num + text + b"\nendobj\n")


def stream(num, length, data=DATA):
    obj(num, b"<< /Length " + length + b" >>\nstream\r\n" + data + b"\r\nendstream")


stream(1, b"10")                      # exact
stream(2, b"8", DATA + b"AB")         # short: the data runs 12 bytes before endstream
stream(3, b"14")                      # long: runs past endstream
stream(4, b"5 0 R")                   # indirect
obj(5, b"10")
stream(6, b"6 0 R")                   # refers to itself
stream(7, b"-3")                      # negative
stream(8, b"10.0")                    # not an integer
flate = zlib.compress(b"Hello, Flate!" * 4)
obj(9, b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(flate) + flate + b"\nendstream")
stream(10, b"11 0 R")                 # 10 -> 11 -> 10: a loop through two objects
stream(11, b"10 0 R")
obj(12, b"<< /Filter /ASCIIHexDecode >>\nstream\r\n" + DATA.hex().encode() + b">\r\nendstream")
with open("streams.pdf", "wb") as f:
    f.write(b"".join(body))
