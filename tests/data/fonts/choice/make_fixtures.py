#!/usr/bin/python3
"""Writes the glyph-choice fixtures (run from this folder; the PDFs are committed). Each page is
compared with mutool and pdftoppm by tests/tools/glyph_choice_render_test.sh.

truetype_names.pdf  DejaVu Sans subsets, each line in one font: /Differences names over a program
                    whose (1,0) table maps the codes elsewhere ("This"); /MacRomanEncoding and
                    /WinAnsiEncoding over a program with only a (3,1) table (curly quotes, the
                    Euro, the copyright sign); a code that no table holds (the missing glyph).
type1_symbolic.pdf  Nimbus Sans (Type 1) with its built-in encoding rewritten (0x41 names B,
                    0x42 names A, 0x43 nothing), flagged symbolic, without /Encoding: "BA" and
                    nothing for 0x43.
cid_cff.pdf         "test" in a CIDFontType0 font whose CID-keyed CFF (CIDs 101 to 103, glyphs 1 to
                    3) is filed as /Type1C, then as /CIDFontType0C.
no_widths.pdf       DejaVu Sans subsets without /Widths: named Helvetica, showing Cyrillic the
                    Helvetica metrics lack, and under its own name (the program's advances).
installed.pdf       Fonts not embedded: "Times-Roman,Bold", "Courier,Italic", "Arial,Italic",
                    and Japanese text in an Adobe-Japan1 composite font (needs a CJK font
                    installed: fonts-droid-fallback; the CIDs come from poppler-data).
installed_reference.pdf  The same with the plain standard names the styles stand for, which
                    the peers draw in those styles (they keep "Times-Roman,Bold" regular).
name_styles.pdf     Fonts not embedded whose style only a name says: a TrueType "Arial,Italic"
                    whose descriptor names it "Arial" (italic flag, /Widths), "Helvetica,Bold",
                    "Helvetica,Italic" and "Times,Bold" without /Widths, "Courier,Italic" and
                    "Times-Roman,BoldItalic" (TrueType and Type 1 alike).
name_styles_reference.pdf  The same lines in the standard fonts those names stand for (mutool
                    draws "Times,Bold" regular, pdftoppm bold, as the program does).
notdef_space.pdf    Times-Roman not embedded, without /Widths, whose /Differences name the
                    space .notdef: the space keeps the standard glyph and width.
Needs python3-fonttools, fonts-dejavu-core and fonts-urw-base35."""
import io

from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NIMBUS_SANS_ITALIC = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Italic.otf"
NIMBUS_T1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"
NIMBUS_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"


def write_pdf(path, objects):
    with open(path, "wb") as f:
        f.write(pdf_file(objects))


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


class Doc:
    """Objects 1 to 3 are the catalog, the page tree and the page; fonts are added after."""

    def __init__(self, width=400, height=300):
        self.objects = [None, None, None]
        self.fonts = []
        self.size = (width, height)

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def font(self, body):
        self.fonts.append(self.add(body))
        return b"/F%d" % len(self.fonts)

    def write(self, path, content):
        contents = self.add(stream(content))
        fonts = b" ".join(b"/F%d %d 0 R" % (i + 1, n) for i, n in enumerate(self.fonts))
        self.objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
        self.objects[1] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
        self.objects[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R"
                           b" /Resources << /Font << %s >> >> >>" % (*self.size, contents, fonts))
        write_pdf(path, self.objects)


def dejavu_subset(text, cmaps):
    """A DejaVu Sans subset with the glyphs of `text`, its glyph names kept, and only the
    character maps given as (platform, encoding, {code: character})."""
    font = TTFont(DEJAVU, recalcTimestamp=False)
    options = Options()
    options.notdef_outline = True
    options.glyph_names = True
    options.name_IDs = []
    options.layout_features = []
    sub = Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    for tag in ("GPOS", "GSUB", "GDEF", "kern"):
        if tag in font:
            del font[tag]
    best = TTFont(DEJAVU).getBestCmap()
    tables = []
    for platform, encoding, mapping in cmaps:
        table = CmapSubtable.newSubtable(4 if platform == 3 else 0)
        table.platformID, table.platEncID, table.language = platform, encoding, 0
        table.cmap = {code: best[ord(ch)] for code, ch in mapping.items()}
        tables.append(table)
    font["cmap"].tables = tables
    data = io.BytesIO()
    font.save(data)
    return font, data.getvalue()


def advance(font, ch):
    """The advance of a character in thousandths of an em."""
    name = TTFont(DEJAVU).getBestCmap()[ord(ch)]
    return round(font["hmtx"][name][0] * 1000 / font["head"].unitsPerEm)


def truetype_font(doc, font_data, base, flags, encoding, widths, first):
    program = doc.add(stream(font_data, b"/Length1 %d " % len(font_data)))
    descriptor = doc.add(
        b"<< /Type /FontDescriptor /FontName /%s /Flags %d /FontBBox [-1021 -463 1793 1232]"
        b" /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 %d 0 R >>"
        % (base, flags, program))
    width_part = b""
    if widths is not None:
        width_part = b"/FirstChar %d /LastChar %d /Widths [%s] " % (
            first, first + len(widths) - 1, b" ".join(b"%d" % w for w in widths))
    return doc.font(b"<< /Type /Font /Subtype /TrueType /BaseFont /%s %s%s/FontDescriptor %d 0 R >>"
                    % (base, encoding, width_part, descriptor))


def widths_for(font, chars_by_code, first, last):
    return [advance(font, chars_by_code[c]) if c in chars_by_code else 0
            for c in range(first, last + 1)]


def truetype_names():
    doc = Doc()
    lines = []
    # /Differences names codes 0x21.. as T h i s; the (1,0) table maps the same codes three
    # letters on (W k l v), the (3,1) table maps the characters.
    word = "This"
    diff_codes = {0x21 + i: ch for i, ch in enumerate(word)}
    shifted = {0x21 + i: chr(ord(ch) + 3) for i, ch in enumerate(word)}
    font, data = dejavu_subset("ThisWklv", [(1, 0, shifted), (3, 1, {ord(c): c for c in "ThisWklv"})])
    names = b" ".join(b"/" + TTFont(DEJAVU).getBestCmap()[ord(c)].encode() for c in word)
    f = truetype_font(doc, data, b"AAAAAA+DejaVuSans", 32,
                      b"/Encoding << /Differences [33 %s] >> " % names,
                      widths_for(font, diff_codes, 0x21, 0x24), 0x21)
    lines.append((f, b"(!\"#$)"))
    # /MacRomanEncoding and /WinAnsiEncoding over a program with only a (3,1) table.
    mac = {0xD2: "\u201c", 0xD3: "\u201d", 0xA9: "\u00a9", 0x41: "A"}
    win = {0x93: "\u201c", 0x94: "\u201d", 0x80: "\u20ac", 0x41: "A"}
    chars = "".join(sorted(set(mac.values()) | set(win.values())))
    font, data = dejavu_subset(chars, [(3, 1, {ord(c): c for c in chars})])
    f = truetype_font(doc, data, b"BBBBBB+DejaVuSans", 32, b"/Encoding /MacRomanEncoding ",
                      widths_for(font, mac, 0x41, 0xD3), 0x41)
    lines.append((f, b"(\\322A\\251\\323)"))
    f = truetype_font(doc, data, b"CCCCCC+DejaVuSans", 32, b"/Encoding /WinAnsiEncoding ",
                      widths_for(font, win, 0x41, 0x94), 0x41)
    lines.append((f, b"(\\223A\\200\\224)"))
    # A code no table holds: the missing-glyph box, as wide as the font says.
    font, data = dejavu_subset("A", [(3, 1, {0x41: "A"})])
    f = truetype_font(doc, data, b"DDDDDD+DejaVuSans", 32, b"/Encoding /WinAnsiEncoding ",
                      [advance(font, "A"), 600], 0x41)
    lines.append((f, b"(ABA)"))
    content = b"".join(b"BT %s 36 Tf 40 %d Td %s Tj ET\n" % (f, 240 - 60 * i, text)
                       for i, (f, text) in enumerate(lines))
    doc.write("truetype_names.pdf", content)


def type1_symbolic():
    text = open(NIMBUS_T1, "rb").read()
    head, _, rest = text.partition(b"eexec")
    head = head.replace(b"/Encoding StandardEncoding def",
                        b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                        b"dup 65 /B put\ndup 66 /A put\ndup 32 /space put\nreadonly def")
    clear = head + b"eexec"
    body, zeros = rest, b""
    marker = rest.find(b"0000000000")
    if marker > 0:
        body, zeros = rest[:marker], rest[marker:]
    data = clear + body + zeros
    doc = Doc(400, 120)
    program = doc.add(stream(data, b"/Length1 %d /Length2 %d /Length3 %d "
                             % (len(clear), len(body), len(zeros))))
    descriptor = doc.add(
        b"<< /Type /FontDescriptor /FontName /EEEEEE+NimbusSans-Regular /Flags 4"
        b" /FontBBox [-210 -299 1032 1075] /ItalicAngle 0 /Ascent 729 /Descent -271"
        b" /CapHeight 729 /StemV 80 /FontFile %d 0 R >>" % program)
    f = doc.font(b"<< /Type /Font /Subtype /Type1 /BaseFont /EEEEEE+NimbusSans-Regular"
                 b" /FirstChar 65 /LastChar 67 /Widths [667 667 722] /FontDescriptor %d 0 R >>"
                 % descriptor)
    doc.write("type1_symbolic.pdf", b"BT %s 60 Tf 40 40 Td (ABC) Tj ET\n" % f)


def no_widths():
    doc = Doc(400, 200)
    word = "\u0416\u0443\u043a \u0416\u0443\u043a"  # Cyrillic, which Helvetica's metrics lack
    font, data = dejavu_subset(word, [(3, 1, {ord(c): c for c in word})])
    names = b" ".join(b"/" + TTFont(DEJAVU).getBestCmap()[ord(c)].encode() for c in "\u0416\u0443\u043a")
    enc = b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 %s] >> " % names
    f1 = truetype_font(doc, data, b"Helvetica", 32, enc, None, 0)
    latin = "Wide words, run apart"
    font, data = dejavu_subset(latin, [(3, 1, {ord(c): c for c in latin})])
    f2 = truetype_font(doc, data, b"FFFFFF+DejaVuSans", 32, b"/Encoding /WinAnsiEncoding ", None, 0)
    doc.write("no_widths.pdf", b"BT %s 36 Tf 30 120 Td (ABC ABC) Tj ET\n"
                               b"BT %s 28 Tf 30 50 Td (%s) Tj ET\n" % (f1, f2, latin.encode()))


def cid_keyed_cff(text, first_cid):
    """A CID-keyed CFF of Nimbus Sans's glyphs for `text`, glyph i (after .notdef) at CID
    first_cid + i - 1, so that CIDs and glyph indices differ; with the glyph order."""
    font = TTFont(NIMBUS_OTF, recalcBBoxes=False)
    options = Options()
    options.name_IDs = []
    options.layout_features = []
    options.notdef_outline = True
    sub = Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    order = font.getGlyphOrder()
    names = [".notdef"] + ["cid%05d" % (first_cid + i - 1) for i in range(1, len(order))]
    fd = FontDict()
    fd.Private = top.Private
    fd.FontName = "NimbusSans"
    top.FDArray = FDArrayIndex()
    top.FDArray.append(fd)
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = first_cid + len(order)
    top.FDSelect = FDSelect()
    top.FDSelect.format = 3
    top.FDSelect.gidArray = [0] * len(order)
    top.charset = names
    top.CharStrings.charStrings = {n: i for i, n in enumerate(names)}
    for i in range(len(order)):
        top.CharStrings.charStringsIndex[i].private = fd.Private
    del top.Private
    if hasattr(top, "Encoding"):
        del top.Encoding
    data = io.BytesIO()
    cff.compile(data, font)
    return data.getvalue(), order


def cid_cff():
    """"test" in a CIDFontType0 descendant whose CID-keyed CFF sits under /FontFile3 /Type1C,
    then under /FontFile3 /CIDFontType0C (the kind the format names)."""
    data, order = cid_keyed_cff("tes", 101)
    cid = {name: 100 + i for i, name in enumerate(order) if i}
    doc = Doc(400, 160)
    lines = []
    for subtype in (b"Type1C", b"CIDFontType0C"):
        program = doc.add(stream(data, b"/Subtype /%s " % subtype))
        descriptor = doc.add(b"<< /Type /FontDescriptor /FontName /GGGGGG+NimbusSans /Flags 4"
                             b" /FontBBox [-210 -299 1032 1075] /ItalicAngle 0 /Ascent 729"
                             b" /Descent -271 /CapHeight 729 /StemV 80 /FontFile3 %d 0 R >>"
                             % program)
        descendant = doc.add(
            b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /GGGGGG+NimbusSans"
            b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            b" /FontDescriptor %d 0 R /DW 1000 /W [%d [556 500 278]] >>"
            % (descriptor, cid["e"]))
        f = doc.font(b"<< /Type /Font /Subtype /Type0 /BaseFont /GGGGGG+NimbusSans"
                     b" /Encoding /Identity-H /DescendantFonts [%d 0 R] >>" % descendant)
        lines.append((f, b"<%s>" % b"".join(b"%04X" % cid[c] for c in "test")))
    content = b"".join(b"BT %s 48 Tf 40 %d Td %s Tj ET\n" % (f, 100 - 60 * i, text)
                       for i, (f, text) in enumerate(lines))
    doc.write("cid_cff.pdf", content)


def japan1_cids(text):
    """The Adobe-Japan1 CIDs of the characters, from poppler-data's CID-to-Unicode table."""
    table = open("/usr/share/poppler/cidToUnicode/Adobe-Japan1").read().split()
    first = {}
    for cid, value in enumerate(table):
        first.setdefault(int(value, 16), cid)
    return [first[ord(c)] for c in text]


def installed(path, names):
    """Lines in the standard fonts `names` (not embedded), then Japanese in an Adobe-Japan1
    composite font that is not embedded either: the codes are the collection's CIDs."""
    doc = Doc(400, 260)
    lines = []
    for name in names:
        f = doc.font(b"<< /Type /Font /Subtype /Type1 /BaseFont /%s >>" % name)
        lines.append((f, b"(Style Text)"))
    japanese = "\u65e5\u672c\u8a9e\u306e\u6587\u7ae0"
    cids = japan1_cids(japanese)
    cmap = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n"
            b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n%d beginbfchar\n"
            % len(japanese)
            + b"".join(b"<%04X> <%04X>\n" % (cid, ord(c)) for cid, c in zip(cids, japanese))
            + b"endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")
    to_unicode = doc.add(stream(cmap))
    descriptor = doc.add(b"<< /Type /FontDescriptor /FontName /MS-Gothic /Flags 4"
                         b" /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141"
                         b" /CapHeight 700 /StemV 80 >>")
    descendant = doc.add(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Gothic"
                         b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>"
                         b" /FontDescriptor %d 0 R /DW 1000 >>" % descriptor)
    f = doc.font(b"<< /Type /Font /Subtype /Type0 /BaseFont /MS-Gothic /Encoding /Identity-H"
                 b" /DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (descendant, to_unicode))
    lines.append((f, b"<%s>" % b"".join(b"%04X" % cid for cid in cids)))
    content = b"".join(b"BT %s 32 Tf 30 %d Td %s Tj ET\n" % (f, 210 - 55 * i, text)
                       for i, (f, text) in enumerate(lines))
    doc.write(path, content)


STYLE_TEXT = b"Style Text"


def name_styles(path, names):
    """One line per font (not embedded): the first in a TrueType font /Arial,Italic whose
    descriptor says only /Arial and the italic flag, with Helvetica-Oblique's widths; then one
    line in each of `names`, a font without /Widths or descriptor (TrueType or Type 1 alike)."""
    doc = Doc(400, 300)
    lines = []
    if names[0] is None:
        italic = TTFont(NIMBUS_SANS_ITALIC)
        cmap, hmtx = italic.getBestCmap(), italic["hmtx"]
        scale = 1000 / italic["head"].unitsPerEm
        first, last = 32, 126
        widths = b" ".join(b"%d" % round(hmtx[cmap[c]][0] * scale) for c in range(first, last + 1))
        descriptor = doc.add(b"<< /Type /FontDescriptor /FontName /Arial /Flags 96"
                             b" /FontBBox [-517 -325 1359 998] /ItalicAngle -12 /Ascent 905"
                             b" /Descent -212 /CapHeight 716 /StemV 80 >>")
        f = doc.font(b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial,Italic"
                     b" /Encoding /WinAnsiEncoding /FirstChar %d /LastChar %d /Widths [%s]"
                     b" /FontDescriptor %d 0 R >>" % (first, last, widths, descriptor))
    else:
        f = doc.font(b"<< /Type /Font /Subtype /Type1 /BaseFont /%s >>" % names[0])
    lines.append(f)
    for subtype, name in names[1:]:
        lines.append(doc.font(b"<< /Type /Font /Subtype /%s /BaseFont /%s >>" % (subtype, name)))
    content = b"".join(b"BT %s 28 Tf 30 %d Td (%s) Tj ET\n" % (f, 260 - 45 * i, STYLE_TEXT)
                       for i, f in enumerate(lines))
    doc.write(path, content)


def notdef_space():
    """Times-Roman without /Widths: code 32 named .notdef by /Differences."""
    doc = Doc(400, 160)
    f = doc.font(b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman"
                 b" /Encoding << /Type /Encoding /Differences [32 /.notdef] >> >>")
    doc.write("notdef_space.pdf", b"BT %s 30 Tf 30 100 Td (Words run apart) Tj"
                                  b" 0 -50 Td (one space each) Tj ET\n" % f)


truetype_names()
type1_symbolic()
cid_cff()
no_widths()
installed("installed.pdf", [b"Times-Roman,Bold", b"Courier,Italic", b"Arial,Italic"])
installed("installed_reference.pdf", [b"Times-Bold", b"Courier-Oblique", b"Helvetica-Oblique"])
name_styles("name_styles.pdf", [None, (b"Type1", b"Helvetica,Bold"),
                                  (b"TrueType", b"Helvetica,Italic"), (b"TrueType", b"Times,Bold"),
                                  (b"TrueType", b"Courier,Italic"),
                                  (b"Type1", b"Times-Roman,BoldItalic")])
name_styles("name_styles_reference.pdf", [b"Helvetica-Oblique", (b"Type1", b"Helvetica-Bold"),
                                            (b"Type1", b"Helvetica-Oblique"),
                                            (b"Type1", b"Times-Bold"), (b"Type1", b"Courier-Oblique"),
                                            (b"Type1", b"Times-BoldItalic")])
notdef_space()
