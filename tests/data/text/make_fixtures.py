#!/usr/bin/python3
"""Remakes the text fixtures: one-page PDFs showing the same lines of text, each in one kind of
font, with character and word spacing, horizontal scaling, rise, TJ adjustments, T*, ' and ",
render modes and a negative font size.

text_type1.pdf      Nimbus Sans as an embedded Type 1 program (FontFile)
text_cff.pdf        Nimbus Sans as an embedded bare CFF program (FontFile3 /Type1C)
text_truetype.pdf   a DejaVu Sans subset as an embedded TrueType program (FontFile2)
text_base14.pdf     Helvetica, Times-Roman and Courier, not embedded

Beside each PDF, NAME.glyphs lists the glyph origins that `mutool trace` reports for the page
(user space, one "x y" line per distinct origin, sorted).

Fonts come from Debian's fonts-urw-base35 and fonts-dejavu-core; widths from the fonts' own
tables (AFM for Type 1, hmtx otherwise) through fontTools.
"""
import io
import os
import re
import subprocess
import sys
import zlib

from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
URW = "/usr/share/fonts/type1/urw-base35/"
NIMBUS_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
ASCII = "".join(chr(c) for c in range(32, 127))

CONTENT = b"""BT
/F1 24 Tf 40 780 Td 28 TL
(Plain text: Rastrix 123) Tj
T* 2 Tc (Spaced letters) Tj 0 Tc
T* 8 Tw (Word spaced line of text) Tj 0 Tw
T* 60 Tz (Condensed to sixty percent) Tj 100 Tz
T* [(Kerned) -500 (T) 120 (o) 80 (wn) -250 (AVA)] TJ
T* (Rise: ) Tj 6 Ts (up) Tj -4 Ts (down) Tj 0 Ts
(Next line by quote) '
3 1 (Next line by double quote) " 0 Tw 0 Tc
ET
BT /F1 18 Tf 1 0 0.3 1 40 500 Tm (Slanted by the text matrix) Tj ET
q BT /F1 30 Tf 40 440 Td 1 Tr 0.5 w (Outline) Tj 2 Tr ( Both) Tj 5 Tr ( Clip) Tj 7 Tr ( Hidden) Tj
0 Tr ET Q
BT /F1 -20 Tf 300 380 Td (Negative size) Tj ET
BT /F1 10 Tf 40 340 Td 14 TL
(Small text at ten points, several words long, to see the glyph spacing.) Tj
T* (ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789) Tj
ET
BT /F1 60 Tf 0.2 0.4 0.8 rg 40 200 Td (Big Blue) Tj ET
"""


def afm_widths(path):
    widths = {}
    for line in open(path, encoding="latin-1"):
        m = re.match(r"C (-?\d+) ; WX (\d+) ; N (\S+) ;", line)
        if m and int(m.group(1)) >= 0:
            widths[int(m.group(1))] = int(m.group(2))
    return [widths.get(c, 0) for c in range(32, 127)]


def hmtx_widths(font):
    scale = 1000 / font["head"].unitsPerEm
    cmap = font.getBestCmap()
    return [round(font["hmtx"][cmap[c]][0] * scale) if c in cmap else 0 for c in range(32, 127)]


def stream(data, extra=b""):
    packed = zlib.compress(data)
    return b"<< /Length %d /Filter /FlateDecode %s >>\nstream\n" % (len(packed), extra) + \
        packed + b"\nendstream"


def write_pdf(name, fonts):
    """fonts: list of (font dictionary bytes with {FD} for its descriptor, descriptor bytes
    with {FILE} for its program, program stream bytes or None)."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    font_refs = []
    for font_dict, descriptor, program in fonts:
        if descriptor is not None:
            file_ref = add(program) if program is not None else None
            d = descriptor.replace(b"{FILE}", b"%d 0 R" % file_ref if file_ref else b"")
            font_dict = font_dict.replace(b"{FD}", b"%d 0 R" % add(d))
        font_refs.append(add(font_dict))
    names = b" ".join(b"/F%d %d 0 R" % (i + 1, r) for i, r in enumerate(font_refs))
    # Further fonts each show one line beside the first font's lines.
    content = CONTENT + b"".join(
        b"BT /F%d 16 Tf 300 %d Td (The quick brown fox jumps, F%d) Tj ET\n" % (i + 1, 700 - 40 * i,
                                                                             i + 1)
        for i in range(1, len(font_refs)))
    contents_ref = add(stream(content))
    pages_ref = len(objects) + 2
    page_ref = add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                   b"/Resources << /Font << %s >> >> >>" % (pages_ref, contents_ref, names))
    add(b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page_ref)
    catalog_ref = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_ref)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(pdf_file(objects, root=catalog_ref))


def widths_array(widths):
    return b"/FirstChar 32 /LastChar 126 /Widths [" + b" ".join(b"%d" % w for w in widths) + b"]"


DESCRIPTOR = (b"<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [-200 -300 1200 1000] "
              b"/ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 %s {FILE} >>")


def type1():
    program = open(URW + "NimbusSans-Regular.t1", "rb").read()
    eexec = program.index(b"eexec") + len(b"eexec")
    while program[eexec:eexec + 1] in (b"\r", b"\n"):
        eexec += 1
    trailer = program.rindex(b"cleartomark")
    zeros = program.rfind(b"0000000000", 0, trailer)
    start3 = zeros - 512 if zeros > 0 else trailer
    while program[start3 - 1:start3] not in (b"\n", b"\r") and start3 > eexec:
        start3 -= 1
    lengths = b"/Length1 %d /Length2 %d /Length3 %d" % (eexec, start3 - eexec, len(program) - start3)
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding "
            b"/WinAnsiEncoding " + widths_array(afm_widths(URW + "NimbusSans-Regular.afm")) +
            b" /FontDescriptor {FD} >>")
    write_pdf("text_type1.pdf", [(font, DESCRIPTOR % (b"NimbusSans-Regular", b"/FontFile"),
                                  stream(program, lengths))])


def cff():
    otf = TTFont(NIMBUS_OTF)
    data = otf.getTableData("CFF ")
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding "
            b"/WinAnsiEncoding " + widths_array(hmtx_widths(otf)) + b" /FontDescriptor {FD} >>")
    write_pdf("text_cff.pdf", [(font, DESCRIPTOR % (b"NimbusSans-Regular", b"/FontFile3"),
                                stream(data, b"/Subtype /Type1C"))])


def truetype():
    font = TTFont(DEJAVU, recalcTimestamp=False)
    options = Options()
    options.layout_features = []
    options.name_IDs = ["*"]
    sub = Subsetter(options)
    sub.populate(text=ASCII)
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    data = buf.getvalue()
    widths = hmtx_widths(TTFont(DEJAVU))
    fd = (b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /Encoding "
          b"/WinAnsiEncoding " + widths_array(widths) + b" /FontDescriptor {FD} >>")
    write_pdf("text_truetype.pdf", [(fd, DESCRIPTOR % (b"ABCDEF+DejaVuSans", b"/FontFile2"),
                                     stream(data, b"/Length1 %d" % len(data)))])


def base14():
    fonts = []
    for name in (b"Helvetica", b"Times-Roman", b"Courier"):
        fonts.append((b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>"
                      % name, None, None))
    write_pdf("text_base14.pdf", fonts)


def write_glyph_origins(name):
    trace = subprocess.run(["mutool", "trace", os.path.join(HERE, name)], check=True,
                           capture_output=True, text=True).stdout
    origins = sorted({(float(x), float(y)) for x, y in
                      re.findall(r'<g [^>]*\bx="([-0-9.e]+)" y="([-0-9.e]+)"', trace)})
    with open(os.path.join(HERE, name.replace(".pdf", ".glyphs")), "w") as out:
        for x, y in origins:
            out.write("%.4f %.4f\n" % (x, y))


def main():
    type1()
    cff()
    truetype()
    base14()
    for name in ("text_type1.pdf", "text_cff.pdf", "text_truetype.pdf", "text_base14.pdf"):
        write_glyph_origins(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
