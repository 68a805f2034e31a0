#!/usr/bin/python3
"""Remakes bad_hinting.ttf: a DejaVu Sans subset holding "A" and "B" whose control value program
(prep, run whenever a size is set) is cut off inside its first instruction (PUSHB[1] without the
byte it pushes), so that FreeType's bytecode interpreter stops with an error and loading any glyph
hinted fails, while the outlines themselves are sound. Subset
fonts in real files sometimes carry such programs; viewers then draw the glyph unhinted.
"""
import os
import sys

from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import ttProgram

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def main():
    font = TTFont(DEJAVU, recalcTimestamp=False)
    options = Options()
    options.notdef_outline = True
    options.name_IDs = []
    options.layout_features = []
    options.hinting = True
    sub = Subsetter(options)
    sub.populate(text="AB")
    sub.subset(font)
    for tag in ("GPOS", "GSUB", "GDEF", "MATH", "FFTM", "kern"):
        if tag in font:
            del font[tag]
    program = ttProgram.Program()
    program.fromBytecode(b"\xb0")  # PUSHB[1] with nothing to push
    font["prep"].program = program
    font.save(os.path.join(HERE, "bad_hinting.ttf"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
