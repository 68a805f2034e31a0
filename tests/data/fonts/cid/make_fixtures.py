#!/usr/bin/python3
"""Makes the composite-font fixtures: one page of text in a TrueType font and one in a CFF
(OpenType) font, which cairo embeds as Identity-H CID fonts (CIDFontType2 and CIDFontType0C)
with /ToUnicode maps. Needs Debian's python3-cairo (hence /usr/bin/python3), fonts-dejavu-core
and fonts-urw-base35. Run from this folder; the tests read the committed files."""
import cairo

LINES = [
    "Composite fonts show their text.",
    "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03b1\u03b2\u03b3\u03b4 \u03a9\u03bc\u03ad\u03b3\u03b1",
    "\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430: \u0441\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451",
    "Signs \u20ac \u00b1 \u00d7 \u00f7 \u2013 \u2020, \u00c5ngstr\u00f6m.",
]


def make(path, family):
    surface = cairo.PDFSurface(path, 300, 160)
    surface.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2026-01-01T00:00:00Z")
    cr = cairo.Context(surface)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()
    cr.set_source_rgb(0, 0, 0)
    cr.select_font_face(family, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    cr.set_font_size(14)
    for i, line in enumerate(LINES):
        cr.move_to(10, 30 + 32 * i)
        cr.show_text(line)
    surface.finish()


make("identity_truetype.pdf", "DejaVu Sans")
make("identity_cff.pdf", "Nimbus Sans")
