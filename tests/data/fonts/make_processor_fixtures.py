#!/usr/bin/python3
"""Remakes the font fixtures of tests/fonts from Debian's installed fonts with fontTools.

processor_oracle.tsv: for each (font file, glyph, size) the advance, the first move-to and the
control box in pixels with y pointing down, as fontTools reads them from the font's own tables.
unicode_only.ttf: a small DejaVu Sans subset whose only character map is Windows Unicode.
format14.ttf: a subset whose maps are, in order, a Unicode map without "A", a variation-selector
map (format 14) and a Macintosh Roman map holding "A".
symbol.ttf: a subset whose only map is a Windows Symbol map placing "A" at U+F041.
bitmap.bdf: a one-glyph bitmap font.
"""
import os
import sys

from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NIMBUS_OTF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"

ORACLE = [(DEJAVU, "A", 50), (DEJAVU, "O", 50), (DEJAVU, "V", 120),
          (NIMBUS_OTF, "A", 50), (NIMBUS_OTF, "O", 80)]


def oracle_rows():
    rows = []
    for path, name, size in ORACLE:
        font = TTFont(path)
        scale = size / font["head"].unitsPerEm
        glyphs = font.getGlyphSet()
        pen = RecordingPen()
        glyphs[name].draw(pen)
        first = pen.value[0][1][0]
        box = ControlBoundsPen(glyphs)
        glyphs[name].draw(box)
        x0, y0, x1, y1 = box.bounds
        advance = font["hmtx"][name][0]
        rows.append([os.path.basename(path), name, str(font.getGlyphID(name)), str(size),
                     "%.4f" % (advance * scale), "%.4f" % (first[0] * scale),
                     "%.4f" % (-first[1] * scale), "%.4f" % (x0 * scale),
                     "%.4f" % (-y1 * scale), "%.4f" % (x1 * scale), "%.4f" % (-y0 * scale)])
    kern = TTFont(DEJAVU)["kern"].kernTables[0].kernTable[("A", "V")]
    rows.append(["DejaVuSans.ttf", "kern-A-V", "0", "50",
                 "%.4f" % (kern * 50 / TTFont(DEJAVU)["head"].unitsPerEm)] + ["0"] * 6)
    return rows


def subset(text):
    # The source's timestamps are kept so the fixtures come out the same on every run.
    font = TTFont(DEJAVU, recalcTimestamp=False)
    options = Options()
    options.notdef_outline = True
    options.name_IDs = []
    options.layout_features = []
    sub = Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    for tag in ("GPOS", "GSUB", "GDEF", "MATH", "FFTM", "kern"):
        if tag in font:
            del font[tag]
    return font


def cmap_subtable(fmt, platform, encoding, mapping):
    table = CmapSubtable.newSubtable(fmt)
    table.platformID, table.platEncID, table.language = platform, encoding, 0
    table.cmap = mapping
    return table


def write_unicode_only():
    font = subset("AVO")
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = [cmap_subtable(4, 3, 1, {0x41: "A", 0x56: "V", 0x4F: "O"})]
    font["cmap"] = cmap
    font.save(os.path.join(HERE, "unicode_only.ttf"))


def write_format14():
    font = subset("AB")
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    uvs = cmap_subtable(14, 0, 5, {})
    uvs.uvsDict = {0xFE00: [(0x42, None)]}
    cmap.tables = [cmap_subtable(4, 0, 3, {0x42: "B"}), uvs,
                   cmap_subtable(6, 1, 0, {0x41: "A"})]
    font["cmap"] = cmap
    font.save(os.path.join(HERE, "format14.ttf"))


def write_symbol():
    font = subset("A")
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = [cmap_subtable(4, 3, 0, {0xF041: "A"})]
    font["cmap"] = cmap
    font.save(os.path.join(HERE, "symbol.ttf"))


BDF = """STARTFONT 2.1
FONT -misc-tiny-medium-r-normal--8-80-75-75-c-80-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 8 8 0 0
STARTPROPERTIES 2
FONT_ASCENT 8
FONT_DESCENT 0
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 8 8 0 0
BITMAP
18
24
42
42
7E
42
42
00
ENDCHAR
ENDFONT
"""


def main():
    rows = oracle_rows()
    with open(os.path.join(HERE, "processor_oracle.tsv"), "w") as out:
        out.write("# file\tglyph\tindex\tsize\tadvance\tfirst_x\tfirst_y\tleft\ttop\tright\tbottom\n")
        for row in rows:
            out.write("\t".join(row) + "\n")
    write_unicode_only()
    write_format14()
    write_symbol()
    with open(os.path.join(HERE, "bitmap.bdf"), "w") as out:
        out.write(BDF)
    return 0


if __name__ == "__main__":
    sys.exit(main())
