#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz targets from small pieces of real files.

Reads the real-world PDF corpus (never writes into it) through qpdf, which hands out every
stream's raw data and dictionary, and the fixtures of the filter tests (tests/data/dct,
tests/data/filters), and writes fuzz/corpus/<target>/ beside this script:

  lexer, parser  the first bytes of small files and pieces of decoded content streams
  content        the same, and a few hand-written pages of operators
  document       whole small files
  flate, lzw, runlength, asciihex, ascii85, ccitt, dct, jbig2
                 raw stream data of that filter behind the header the target reads, and
                 the test fixtures of that filter
  security       the /Encrypt values, /ID and the first encrypted stream of the encrypted
                 files (with their user password), and entries made for chosen passwords
  bmp            small BMP files from ImageMagick
  page_range     page counts and range texts
  render         whole small files of the corpus and of the rendering tests' fixtures
  font           embedded font programs of the corpus (decoded, up to 24 KB) and the font
                 fixtures, each behind uint8 kind and a shown string (uint8 length, at most
                 63, bytes):
                 kind 0 /FontFile, 1 /FontFile2, 2 /FontFile3 Type1C, 3 /FontFile3 OpenType,
                 4 composite over /FontFile2, 5 vertical composite over /FontFile3 CIDFontType0C
  image          image XObjects of the corpus (raw data up to 16 KB) as PDF text, the image
                 object first and the objects it refers to after it, and a few written by hand
  player         EMF files recorded from small pages of the rendering tests' fixtures by
                 pdfrender (--format emf --dpi 36; its path in $PDFRENDER or build/*/tools/)

The decoder headers (little-endian; the targets read the same layout):
  flate   int8 Predictor, int8 Colors, int8 BitsPerComponent, int16 Columns
  lzw     the same, then int8 EarlyChange
  ccitt   int8 K, uint8 flags (1 EndOfLine, 2 EncodedByteAlign, 4 EndOfBlock, 8 BlackIs1),
          int16 Columns, int16 Rows
  dct     int8 ColorTransform (-1 when absent)
  jbig2   uint16 length of the globals, uint8 decode flag, the globals, the page data

The security target reads uint8 V, uint8 R, int16 Length, int32 P, uint8 flags (1 metadata
encrypted, 2 40-bit level, 4 another handler, 8 entries made from the passwords, 16 a /V 4
crypt filter StdCF with method V2), five strings behind a uint8 length (/O, /U, /ID, owner and
user password), the password tried likewise, int32 object number, uint16 generation, data.

Usage: make_seeds.py [--only target,...] [corpus-dir]
(default corpus ../../../shared/corpus from this folder's repo; --only rewrites those targets)
"""
import glob
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
ONLY = None
ARGS = sys.argv[1:]
if ARGS[:1] == ["--only"] and len(ARGS) > 1:
    ONLY = set(ARGS[1].split(","))
    ARGS = ARGS[2:]
CORPUS = ARGS[0] if ARGS else os.path.join(REPO, "..", "..", "shared", "corpus")
if not os.path.isdir(CORPUS):
    CORPUS = "/work/shared/corpus"
PDF_DIR = os.path.join(CORPUS, "pdf")

MAX_SEEDS = 60  # per target
FILTERS = {
    "/FlateDecode": ("flate", 4096),
    "/LZWDecode": ("lzw", 4096),
    "/RunLengthDecode": ("runlength", 4096),
    "/ASCIIHexDecode": ("asciihex", 4096),
    "/ASCII85Decode": ("ascii85", 4096),
    "/CCITTFaxDecode": ("ccitt", 8192),
    "/DCTDecode": ("dct", 16384),
    "/JBIG2Decode": ("jbig2", 16384),
}
FILTERS_TARGETS = [target for target, _ in FILTERS.values()]


def int_param(parms, key, default):
    value = parms.get(key, default) if isinstance(parms, dict) else default
    return value if isinstance(value, int) and not isinstance(value, bool) else default


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def header(target, parms, globals_data):
    if target in ("flate", "lzw"):
        h = struct.pack("<bbbh", clamp(int_param(parms, "/Predictor", 1), -128, 127),
                        clamp(int_param(parms, "/Colors", 1), -128, 127),
                        clamp(int_param(parms, "/BitsPerComponent", 8), -128, 127),
                        clamp(int_param(parms, "/Columns", 1), -32768, 32767))
        if target == "lzw":
            h += struct.pack("<b", clamp(int_param(parms, "/EarlyChange", 1), -128, 127))
        return h
    if target == "ccitt":
        flags = 0
        for bit, key, default in ((1, "/EndOfLine", False), (2, "/EncodedByteAlign", False),
                                  (4, "/EndOfBlock", True), (8, "/BlackIs1", False)):
            value = parms.get(key, default) if isinstance(parms, dict) else default
            if value is True:
                flags |= bit
        return struct.pack("<bBhh", clamp(int_param(parms, "/K", 0), -128, 127), flags,
                           clamp(int_param(parms, "/Columns", 1728), -32768, 32767),
                           clamp(int_param(parms, "/Rows", 0), -32768, 32767))
    if target == "dct":
        return struct.pack("<b", clamp(int_param(parms, "/ColorTransform", -1), -128, 127))
    if target == "jbig2":
        g = globals_data or b""
        return struct.pack("<HB", len(g), 0) + g
    return b""


def qpdf_objects(path, workdir, password):
    out = os.path.join(workdir, "out.json")
    cmd = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=file",
           "--json-stream-prefix=" + os.path.join(workdir, "s"), "--decode-level=none"]
    if password:
        cmd.append("--password=" + password)
    cmd += [path, out]
    try:
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        with open(out) as f:
            return json.load(f)["qpdf"][1]
    except Exception:
        return {}


def qpdf_bytes(value):
    """A qpdf JSON string value ("b:" hex or "u:" text) as bytes."""
    if not isinstance(value, str):
        return b""
    if value.startswith("b:"):
        return bytes.fromhex(value[2:])
    if value.startswith("u:"):
        return value[2:].encode("latin-1", "replace")
    return b""


def short(b):
    b = b[:255]
    return struct.pack("<B", len(b)) + b


def security_seed(v, r, length, p, flags, o, u, file_id, owner, user, password, num, gen, data):
    return (struct.pack("<BBhiB", v & 255, r & 255, length, p, flags) + short(o) + short(u) +
            short(file_id) + short(owner) + short(user) + short(password) +
            struct.pack("<iH", num, gen) + data)


def encrypted_seed(objects, raw_file, password):
    trailer = objects.get("trailer", {}).get("value", {})
    ref = trailer.get("/Encrypt")
    enc = objects.get("obj:" + ref, {}).get("value") if isinstance(ref, str) else ref
    if not isinstance(enc, dict):
        return None
    ids = trailer.get("/ID") or [""]
    match = re.search(rb"(\d+) (\d+) obj(?:(?!endobj).)*?stream\r?\n", raw_file, re.S)
    num, gen, data = 0, 0, b""
    if match:
        num, gen = int(match.group(1)), int(match.group(2))
        data = raw_file[match.end():match.end() + 256]
    def num_of(key, default=0):
        value = enc.get(key, default)
        return value if isinstance(value, int) else default
    flags = 0 if enc.get("/EncryptMetadata") is False else 1
    return security_seed(num_of("/V"), num_of("/R"), num_of("/Length"), num_of("/P"), flags,
                         qpdf_bytes(enc.get("/O")), qpdf_bytes(enc.get("/U")),
                         qpdf_bytes(ids[0]), b"", b"", (password or "").encode(), num, gen, data)


def synthetic_security_seeds(seeds):
    text = b"BT /F1 12 Tf 72 712 Td (A line of text) Tj ET"
    for i, (v, r, length, flags) in enumerate(((1, 2, 40, 9), (2, 3, 128, 9), (2, 3, 56, 9),
                                                (4, 4, 128, 25), (4, 4, 128, 24), (2, 3, 128, 11))):
        seeds.add("security", security_seed(v, r, length, -1028, flags, b"", b"",
                                            bytes(range(16)), b"owner", b"user",
                                            b"user" if i % 2 else b"owner", 7, 0, text),
                  (0, i))


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Seeds:
    def __init__(self):
        self.sets = {}

    def add(self, target, data, order_key):
        self.sets.setdefault(target, []).append((order_key, data))

    def write(self):
        for target, items in sorted(self.sets.items()):
            if ONLY is not None and target not in ONLY:
                continue
            folder = os.path.join(HERE, target)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            seen = set()
            # A stable shuffle: seeds from many different files rather than the smallest few.
            def mixed(item):
                return hashlib.sha1(repr(item[0]).encode()).hexdigest()
            for _, data in sorted(items, key=mixed):
                digest = hashlib.sha1(data).hexdigest()
                if digest in seen:
                    continue
                seen.add(digest)
                with open(os.path.join(folder, digest[:16]), "wb") as f:
                    f.write(data)
                if len(seen) >= MAX_SEEDS:
                    break


def pdf_seeds(seeds):
    passwords = {}
    pw_file = os.path.join(PDF_DIR, "passwords.json")
    if os.path.exists(pw_file):
        passwords = json.load(open(pw_file))
    names = sorted(n for n in os.listdir(PDF_DIR) if n.lower().endswith(".pdf"))
    for name in names:
        path = os.path.join(PDF_DIR, name)
        data = read(path)
        size = len(data)
        if size <= 24 * 1024:
            seeds.add("document", data, (size, name))
        head = data[:3072]
        seeds.add("lexer", head, (size, name))
        seeds.add("parser", head, (size, name))
        with tempfile.TemporaryDirectory() as work:
            objects = qpdf_objects(path, work, passwords.get(name))
            seed = encrypted_seed(objects, data, passwords.get(name))
            if seed:
                seeds.add("security", seed, (size, name))
            taken = set()
            for key, obj in objects.items():
                stream = obj.get("stream") if isinstance(obj, dict) else None
                if not stream or "datafile" not in stream:
                    continue
                d = stream.get("dict", {})
                filt = d.get("/Filter")
                parms = d.get("/DecodeParms")
                if isinstance(filt, list):
                    if len(filt) != 1:
                        continue
                    filt = filt[0]
                    parms = parms[0] if isinstance(parms, list) and parms else parms
                try:
                    raw = read(stream["datafile"])
                except OSError:
                    continue
                if filt == "/FlateDecode" and d.get("/Type") is None and "/Subtype" not in d:
                    # Most likely a content stream: its text feeds the lexer and parser.
                    try:
                        text = zlib.decompressobj().decompress(raw, 3072)
                        if text and (name, "content") not in taken:
                            taken.add((name, "content"))
                            seeds.add("lexer", text, (len(raw), name, key))
                            seeds.add("parser", text, (len(raw), name, key))
                            seeds.add("content", text, (len(raw), name, key))
                    except zlib.error:
                        pass
                if filt not in FILTERS:
                    continue
                target, limit = FILTERS[filt]
                # One stream per filter and decode parameters from each file keeps the seeds varied.
                kind = (target, json.dumps(parms, sort_keys=True))
                if kind in taken:
                    continue
                globals_data = None
                if target == "jbig2" and isinstance(parms, dict) and "/JBIG2Globals" in parms:
                    ref = parms["/JBIG2Globals"]
                    gobj = objects.get("obj:" + ref, {}).get("stream", {})
                    if "datafile" in gobj:
                        globals_data = read(gobj["datafile"])[:65535]
                if target in ("dct", "jbig2") and len(raw) > limit:
                    continue  # truncated images would teach little
                taken.add(kind)
                seeds.add(target, header(target, parms, globals_data) + raw[:limit],
                          (len(raw), name, key))


def bmp_seeds(seeds):
    with tempfile.TemporaryDirectory() as work:
        specs = [
            ("gradient:red-blue", "7x5", ["-type", "palette", "-colors", "2"], "BMP3"),
            ("gradient:red-blue", "9x3", ["-type", "palette", "-colors", "16"], "BMP3"),
            ("gradient:red-blue", "5x4", ["-type", "palette"], "BMP3"),
            ("gradient:red-blue", "6x3", ["-type", "truecolor"], "BMP3"),
            ("gradient:red-blue", "3x3", ["-type", "truecolormatte", "-alpha", "on"], "BMP"),
            ("pattern:checkerboard", "4x6", [], "BMP3"),
        ]
        for i, (source, size, options, fmt) in enumerate(specs):
            out = os.path.join(work, "%d.bmp" % i)
            cmd = ["convert", "-size", size, source] + options + [fmt + ":" + out]
            if subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                seeds.add("bmp", read(out), (i,))
    # A top-down 24-bit picture, written by hand.
    w, h = 2, 2
    rows = b"\x00\x00\xff\xff\xff\xff\x00\x00" * h
    info = struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    seeds.add("bmp", b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54) + info + rows, (99,))


def page_range_seeds(seeds):
    for count, text in ((12, ""), (0, ""), (12, "-"), (12, "4-"), (12, "-3"), (12, "5"),
                        (12, "2-99"), (12, "1,abc"), (5, "1 - 3"), (12, "1,,2"),
                        (12, "3,1-2,3"), (12, "2--3"), (12, "  "), (40, '"1-3",7,10-'),
                        (300, "$10-0x20"), (7, "1-3,\t5 ,7-")):
        seeds.add("page_range", struct.pack("<H", count) + text.encode(), (count, text))


def fixture_seeds(seeds):
    """The fax and JBIG2 fixtures of the filter tests, behind the header their target reads."""
    fax = os.path.join(REPO, "tests", "data", "filters", "ccitt")
    modes = {  # variant: (K, flags)
        "g3-1d": (0, 1 | 4), "g3-2d": (4, 1 | 4), "g3-1d-fill": (0, 1 | 4),
        "g3-2d-fill": (4, 1 | 4), "g3-1d-aligned": (0, 1 | 2 | 4), "g4": (-1, 4), "mh": (0, 2),
    }
    if os.path.isdir(fax):
        for name in sorted(os.listdir(fax)):
            stem, _, rest = name.partition(".")
            variant = rest[:-len(".fax")] if rest.endswith(".fax") else None
            if variant not in modes:
                continue
            data = read(os.path.join(fax, name))
            if len(data) > 8192:
                continue
            width = int(stem.rsplit("_", 1)[1])
            k, flags = modes[variant]
            seeds.add("ccitt", struct.pack("<bBhh", k, flags, min(width, 32767), 0) + data,
                      ("fixture", name))
    codecs = os.path.join(REPO, "tests", "data", "filters", "codecs")
    manifest = os.path.join(codecs, "manifest.txt")
    if os.path.exists(manifest):
        targets = {"zlib": "flate", "png": "flate", "flate": "flate", "lzw": "lzw",
                   "rl": "runlength", "ahx": "asciihex", "a85": "ascii85"}
        for line in open(manifest):
            fields = line.split()
            if len(fields) < 2 or fields[0] not in targets:
                continue
            target = targets[fields[0]]
            # The row: kind, coded file, decoded file, then Predictor Columns Colors
            # BitsPerComponent [EarlyChange].
            numbers = [int(f) for f in fields[3:] if f.lstrip("-").isdigit()]
            parms = dict(zip(["/Predictor", "/Columns", "/Colors", "/BitsPerComponent",
                              "/EarlyChange"], numbers))
            data = read(os.path.join(codecs, fields[1]))[:8192]
            seeds.add(target, header(target, parms, None) + data, ("fixture", fields[1]))
    dct = os.path.join(REPO, "tests", "data", "dct")
    if os.path.isdir(dct):
        for name in sorted(os.listdir(dct)):
            path = os.path.join(dct, name)
            if name.lower().endswith((".jpg", ".jpeg")) and os.path.getsize(path) <= 16384:
                seeds.add("dct", struct.pack("<b", -1) + read(path), ("fixture", name))
    jbig2 = os.path.join(REPO, "tests", "data", "filters", "jbig2")
    if os.path.isdir(jbig2):
        for name in sorted(os.listdir(jbig2)):
            if not name.endswith(".jb2"):
                continue
            page = read(os.path.join(jbig2, name))
            globals_path = os.path.join(jbig2, name[:-4] + ".globals")
            g = read(globals_path) if os.path.exists(globals_path) else b""
            if len(page) + len(g) <= 65536:
                seeds.add("jbig2", struct.pack("<HB", len(g), 1) + g + page, ("fixture", name))


# Pages of operators the content target starts from: forms, clips, inline images with "EI" in
# their data, patterns, colour spaces and unbalanced q/Q.
CONTENT_PAGES = [
    b"q 1 0 0 1 10 10 cm 0 0 10 10 re W n /Fm Do Q",
    b"BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02 EI\x03\x04 EI /Im Do",
    b"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 4549> EI 0 0 m 1 1 l S",
    b"/P cs /Pat scn 0 0 5 5 re f /CS CS 1 SC 0 0 m 10 0 l 0 0 l 5 5 l h B*",
    b"/G gs [3 2] 0 d 2 w 1 J 1 j 4 M 0.5 i 0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 11 12 13 14 y h s",
    b"q q q Q Q Q Q Q 1 2 3 4 5 6 7 cm W* n",
]


FONT_KINDS = {("/FontFile", None): [0], ("/FontFile2", None): [1, 4],
              ("/FontFile3", "/Type1C"): [2], ("/FontFile3", "/OpenType"): [3],
              ("/FontFile3", "/CIDFontType0C"): [5]}
FONT_TEXT = b"\x00\x01\x00\x03AB !(\xe9"


def font_seed(kind, program):
    return struct.pack("<B", kind) + short(FONT_TEXT) + program


def render_font_seeds(seeds):
    """Whole small files for the render target and font programs for the font target."""
    fixtures = os.path.join(REPO, "tests", "data")
    for root, _, files in sorted(os.walk(fixtures)):
        for name in sorted(files):
            path = os.path.join(root, name)
            if name.endswith(".pdf") and os.path.getsize(path) <= 24 * 1024:
                seeds.add("render", read(path), (name,))
            if name.endswith(".ttf"):
                for kind in (1, 4):
                    seeds.add("font", font_seed(kind, read(path)), (kind, name))
    if not os.path.isdir(PDF_DIR):
        return
    for name in sorted(n for n in os.listdir(PDF_DIR) if n.lower().endswith(".pdf")):
        path = os.path.join(PDF_DIR, name)
        if os.path.getsize(path) <= 24 * 1024:
            seeds.add("render", read(path), (name,))
        with tempfile.TemporaryDirectory() as work:
            objects = qpdf_objects(path, work, None)
            files = {}
            for obj in objects.values():
                d = obj.get("value") if isinstance(obj, dict) else None
                if not isinstance(d, dict) or d.get("/Type") != "/FontDescriptor":
                    continue
                for key in ("/FontFile", "/FontFile2", "/FontFile3"):
                    if isinstance(d.get(key), str):
                        files[d[key]] = key
            for ref, key in sorted(files.items()):
                stream = objects.get("obj:" + ref, {}).get("stream", {})
                if "datafile" not in stream:
                    continue
                sd = stream.get("dict", {})
                data = read(stream["datafile"])
                if sd.get("/Filter") in ("/FlateDecode", ["/FlateDecode"]):
                    try:
                        data = zlib.decompress(data)
                    except zlib.error:
                        continue
                elif sd.get("/Filter") is not None:
                    continue
                if len(data) > 24 * 1024:
                    continue
                for kind in FONT_KINDS.get((key, sd.get("/Subtype") if key == "/FontFile3"
                                            else None), []):
                    seeds.add("font", font_seed(kind, data), (len(data), name, ref))


def pdf_value(v):
    """A qpdf JSON value as PDF text."""
    if isinstance(v, bool):
        return "true" if v else "false"
    if v is None:
        return "null"
    if isinstance(v, (int, float)):
        return ("%.6f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)
    if isinstance(v, list):
        return "[" + " ".join(pdf_value(x) for x in v) + "]"
    if isinstance(v, dict):
        return "<< " + " ".join(k + " " + pdf_value(x) for k, x in v.items()) + " >>"
    if isinstance(v, str):
        if v.startswith("/") or re.fullmatch(r"\d+ \d+ R", v):
            return v
        return "<" + qpdf_bytes(v).hex() + ">"
    return "null"


def refs_in(v):
    if isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v):
        yield v
    elif isinstance(v, list):
        for x in v:
            yield from refs_in(x)
    elif isinstance(v, dict):
        for x in v.values():
            yield from refs_in(x)


def object_text(objects, ref, limit):
    """Object `ref` ("N G R") as "N G obj ... endobj" text; None when it or its data is larger
    than `limit` bytes or missing."""
    obj = objects.get("obj:" + ref)
    if not isinstance(obj, dict):
        return None, None
    head = ref[:-1] + "obj\n"
    if "stream" in obj:
        stream = obj["stream"]
        d = {k: v for k, v in stream.get("dict", {}).items() if k != "/Length"}
        try:
            data = read(stream["datafile"])
        except (KeyError, OSError):
            return None, None
        if len(data) > limit:
            return None, None
        d["/Length"] = len(data)
        return (head.encode() + pdf_value(d).encode() + b"\nstream\n" + data +
                b"\nendstream\nendobj\n"), d
    value = obj.get("value")
    return (head + pdf_value(value) + "\nendobj\n").encode("latin-1", "replace"), value


# Images written by hand: abbreviated keys, masks of both kinds, /Decode, 16 bits, Indexed.
IMAGE_SEEDS = [
    b"1 0 obj\n<< /W 4 /H 2 /BPC 1 /IM true /D [1 0] /Length 2 >>\nstream\n\xa5\x5a\nendstream\n",
    b"1 0 obj\n<< /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 2 0 R "
    b"/Length 12 >>\nstream\n\xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x80\nendstream\n"
    b"2 0 obj\n<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 2 >>"
    b"\nstream\n\x00\xff\nendstream\n",
    b"1 0 obj\n<< /Width 3 /Height 1 /BitsPerComponent 2 /ColorSpace [/Indexed /DeviceRGB 2 "
    b"<ff000000ff000000ff>] /Mask [1 1] /Length 1 >>\nstream\n\x1b\nendstream\n",
    b"1 0 obj\n<< /Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceCMYK "
    b"/Decode [1 0 0 1 0 1 1 0] /Mask 2 0 R /Length 16 >>\nstream\n0123456789abcdef\nendstream\n"
    b"2 0 obj\n<< /Width 8 /Height 1 /ImageMask true /Length 1 >>\nstream\n\x0f\nendstream\n",
    b"1 0 obj\n<< /Width 4 /Height 4 /BitsPerComponent 4 /ColorSpace [/Lab << /WhitePoint "
    b"[0.95 1 1.09] >>] /Filter /ASCIIHexDecode /Length 25 >>\nstream\n"
    b"0123456789abcdef01234567>\nendstream\n",
]


def image_seeds(seeds):
    for i, seed in enumerate(IMAGE_SEEDS):
        seeds.add("image", seed, (0, i))
    if not os.path.isdir(PDF_DIR):
        return
    for name in sorted(n for n in os.listdir(PDF_DIR) if n.lower().endswith(".pdf")):
        with tempfile.TemporaryDirectory() as work:
            objects = qpdf_objects(os.path.join(PDF_DIR, name), work, None)
            taken = set()
            for key, obj in sorted(objects.items()):
                stream = obj.get("stream") if isinstance(obj, dict) else None
                d = stream.get("dict", {}) if stream else {}
                if d.get("/Subtype") != "/Image" or not key.startswith("obj:"):
                    continue
                kind = json.dumps([d.get("/Filter"), d.get("/BitsPerComponent"),
                                   str(d.get("/ColorSpace"))[:12], "/SMask" in d])
                if kind in taken:
                    continue
                text, _ = object_text(objects, key[4:], 16384)
                if not text:
                    continue
                # The objects it refers to, two levels deep.
                done, todo = {key[4:]}, list(refs_in(d))
                for _ in range(2):
                    later = []
                    for ref in todo:
                        if ref in done:
                            continue
                        done.add(ref)
                        more, value = object_text(objects, ref, 8192)
                        if more:
                            text += more
                            later += list(refs_in(value))
                    todo = later
                if len(text) <= 32768:
                    taken.add(kind)
                    seeds.add("image", text, (len(text), name, key))


def player_seeds(seeds):
    tool = os.environ.get("PDFRENDER")
    if not tool:
        found = sorted(glob.glob(os.path.join(REPO, "build", "*", "tools", "pdfrender")))
        tool = found[0] if found else None
    if not tool:
        print("make_seeds.py: no pdfrender, no player seeds", file=sys.stderr)
        return
    fixtures = os.path.join(REPO, "tests", "data")
    for root, _, files in sorted(os.walk(fixtures)):
        for name in sorted(files):
            path = os.path.join(root, name)
            if not name.endswith(".pdf") or os.path.getsize(path) > 24 * 1024:
                continue
            with tempfile.TemporaryDirectory() as work:
                cmd = [tool, "--format", "emf", "--dpi", "36", "--range", "1", path, work]
                try:
                    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   timeout=60)
                except subprocess.TimeoutExpired:
                    continue
                for out in sorted(glob.glob(os.path.join(work, "*.emf"))):
                    if os.path.getsize(out) <= 64 * 1024:
                        seeds.add("player", read(out), (name,))


def main():
    seeds = Seeds()
    wanted = lambda *targets: ONLY is None or not ONLY.isdisjoint(targets)
    if wanted("document", "lexer", "parser", "security", "content", *FILTERS_TARGETS):
        if os.path.isdir(PDF_DIR):
            pdf_seeds(seeds)
        else:
            print("make_seeds.py: no corpus at", CORPUS, file=sys.stderr)
    synthetic_security_seeds(seeds)
    fixture_seeds(seeds)
    bmp_seeds(seeds)
    page_range_seeds(seeds)
    if wanted("render", "font"):
        render_font_seeds(seeds)
    if wanted("image"):
        image_seeds(seeds)
    if wanted("player"):
        player_seeds(seeds)
    model = os.path.join(REPO, "tests", "data", "model", "content.bin")
    if os.path.exists(model):
        seeds.add("lexer", read(model)[:4096], (0, "content.bin"))
        seeds.add("parser", read(model)[:4096], (0, "content.bin"))
        seeds.add("content", read(model)[:4096], (0, "content.bin"))
    for i, page in enumerate(CONTENT_PAGES):
        seeds.add("content", page, (i, "content page"))
    seeds.write()
    for target in sorted(seeds.sets):
        if ONLY is not None and target not in ONLY:
            continue
        folder = os.path.join(HERE, target)
        files = os.listdir(folder)
        total = sum(os.path.getsize(os.path.join(folder, f)) for f in files)
        print("%-11s %3d seeds %7d bytes" % (target, len(files), total))


if __name__ == "__main__":
    main()
