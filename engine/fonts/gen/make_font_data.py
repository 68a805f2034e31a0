#!/usr/bin/python3
"""Generates engine/fonts/font_data.cpp: the named encodings, the standard 14 metrics, the
glyph lists, the Unicode-to-Symbol table and the standard-font map.

Sources (Debian packages, see deps/fonts.txt):
  libpdfbox2-java   the Adobe Core 14 AFM files and the Adobe Glyph List 2.0 with the
                    ZapfDingbats glyph list (inside /usr/share/java/pdfbox2.jar)
  python3-fonttools the Adobe Glyph List For New Fonts (standard glyph names of characters)
  python3           the cp1252 and mac_roman codecs (WinAnsi and MacRoman by character)
  libgs10-common    Ghostscript's MacExpert encoding vector (gs_mex_e.ps)
and the design notes, a Markdown file named on the command line (the standard-font map, the
Unicode-to-Symbol runs, the table of ascents, descents and boxes, which the AFM values must
match).

Run from the repository root:  engine/fonts/gen/make_font_data.py NOTES.md
"""
import glob
import re
import sys
import textwrap
import unicodedata
import zipfile

from fontTools import agl  # python3-fonttools

JAR = "/usr/share/java/pdfbox2.jar"
AFM_DIR = "org/apache/pdfbox/resources/afm/"
GLYPHLIST = "org/apache/pdfbox/resources/glyphlist/glyphlist.txt"
ZAPFLIST = "org/apache/pdfbox/resources/glyphlist/zapfdingbats.txt"
MACEXPERT = sorted(glob.glob("/usr/share/ghostscript/*/Resource/Init/gs_mex_e.ps"))
OUT = "engine/fonts/font_data.cpp"

STANDARD14 = ["Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
              "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
              "Symbol", "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman",
              "ZapfDingbats"]


def fail(msg):
    sys.exit("make_font_data: " + msg)


def read_afm(text):
    """(metrics dict, [(code, name, width)])"""
    head, glyphs = {}, []
    for line in text.splitlines():
        if line.startswith("C "):
            fields = dict(f.strip().split(" ", 1) for f in line.split(";") if f.strip())
            glyphs.append((int(fields["C"]), fields["N"], int(float(fields["WX"]))))
        else:
            key, _, value = line.partition(" ")
            head.setdefault(key, value.strip())
    return head, glyphs


def read_glyph_list(text):
    out = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        out.append((name, int(values.split()[0], 16)))  # several values: the first
    return out


def read_ps_encoding(text):
    names = re.findall(r"/([A-Za-z0-9.]+)", text.split("Encoding", 1)[1].split("packedarray")[0])
    if len(names) != 256:
        fail("the MacExpert vector has %d names" % len(names))
    return ["" if n == ".notdef" else n for n in names]


def char_name(ch, aglnames):
    """The glyph name of a character: the glyph list for new fonts first, then a character of
    that list which is compatibly equal to it (U+03A9 is "Omega" like U+2126), then the
    first name of the full glyph list."""
    uv = ord(ch)
    if uv in agl.UV2AGL:
        return agl.UV2AGL[uv]
    for other, name in sorted(agl.UV2AGL.items()):
        if unicodedata.normalize("NFKC", chr(other)) == ch:
            return name
    return aglnames.get(uv, "")


def codec_encoding(codec, aglnames):
    enc = [""] * 256
    for code in range(0x20, 256):
        try:
            ch = bytes([code]).decode(codec)
        except UnicodeDecodeError:
            continue
        enc[code] = char_name(ch, aglnames)
    return enc


def notes_section(notes, title):
    start = re.search(r"^# Part [0-9.]+: " + re.escape(title), notes, re.M).start()
    end = notes.find("\n# Part ", start + 1)
    return notes[start:end if end > 0 else len(notes)]


def parse_notes(notes):
    part = notes_section(notes, "Encodings, standard 14 metrics, glyph lists and font name maps")
    # The 49 pairs: rows of two (number, name, standard name) triples.
    pairs = {}
    for row in re.findall(r"^\|(.*)\|\s*$", part, re.M):
        cells = [c.strip() for c in row.split("|")]
        for i in range(0, len(cells) - 2, 3):
            if cells[i].isdigit() and cells[i + 1].startswith('"'):
                pairs[int(cells[i])] = (cells[i + 1].strip('"'), cells[i + 2].strip('"'))
    stdmap = [pairs[i] for i in range(len(pairs))]
    # Unicode-to-Symbol runs: "U+0391–U+0392 41–42; U+0393 47; ...".
    symtext = part[part.index("In runs of consecutive values"):]
    symtext = symtext[:symtext.index("\n")]
    symbol = {}
    for m in re.finditer(r"U\+([0-9A-F]{4})(?:–U\+([0-9A-F]{4}))? ([0-9A-F]{2})(?:–([0-9A-F]{2}))?",
                         symtext):
        u0, u1 = int(m.group(1), 16), int(m.group(2) or m.group(1), 16)
        c0, c1 = int(m.group(3), 16), int(m.group(4) or m.group(3), 16)
        if u1 - u0 != c1 - c0:
            fail("uneven Symbol run at U+%04X" % u0)
        for k in range(u1 - u0 + 1):
            symbol[u0 + k] = c0 + k
    # Ascent, descent and box of each font.
    metrics = {}
    for m in re.finditer(r'^\| ([A-Za-z-]+) \| (-?\d+) \| (-?\d+) \| (-?\d+), (-?\d+), (-?\d+), (-?\d+) \|',
                         part, re.M):
        metrics[m.group(1)] = tuple(int(m.group(i)) for i in range(2, 8))
    count = re.search(r"maps (\d+) Unicode values", part)
    if not count or int(count.group(1)) != len(symbol):
        fail("the Unicode-to-Symbol table has %d values" % len(symbol))
    if len(stdmap) != 49 or sorted(metrics) != sorted(STANDARD14):
        fail("the standard-font map or the metrics table did not parse")
    return stdmap, symbol, metrics


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def emit_encoding(out, var, enc):
    out.append("const TvxEncodingTable %s = {" % var)
    for row in range(0, 256, 8):
        out.append("    " + " ".join(cstr(n) + "," for n in enc[row:row + 8]))
    out.append("};")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: engine/fonts/gen/make_font_data.py NOTES.md")
    notes = open(sys.argv[1], encoding="utf-8").read()
    stdmap, symbol, notes_metrics = parse_notes(notes)
    jar = zipfile.ZipFile(JAR)
    afms = {}
    notices = []
    for name in STANDARD14:
        head, glyphs = read_afm(jar.read(AFM_DIR + name + ".afm").decode("latin-1"))
        box = [int(v) for v in head["FontBBox"].split()]
        ascent = int(head.get("Ascender", box[3]))
        descent = int(head.get("Descender", box[1]))
        if (ascent, descent, *box) != notes_metrics[name]:
            fail("metrics of %s differ from the design table" % name)
        afms[name] = (ascent, descent, box, glyphs)
        notices.append(head.get("Notice", head.get("Comment", "")))
    must_read = jar.read(AFM_DIR + "MustRead.html").decode("latin-1")
    must_read = re.sub(r"\s+", " ", re.sub(r"<[^>]*>", " ", must_read)).strip()
    must_read = must_read[must_read.index("This file and the 14"):]
    must_read = must_read[:must_read.index("use of the AFM files.") + len("use of the AFM files.")]
    agl_text = jar.read(GLYPHLIST).decode("latin-1")
    zapf_text = jar.read(ZAPFLIST).decode("latin-1")
    glyph_list = read_glyph_list(agl_text)
    zapf_list = [g for g in read_glyph_list(zapf_text) if g[0] != "space"]
    aglnames = {}
    for name, uv in glyph_list:
        aglnames.setdefault(uv, name)
    if len(glyph_list) != 4281 or len(zapf_list) != 201:
        fail("unexpected glyph list sizes")
    agl_notice = agl_text[:agl_text.index("# Format:")]
    agl_notice = "\n".join(l[2:] for l in agl_notice.splitlines()
                           if l.startswith("# ") and "----" not in l)

    def afm_encoding(name):
        enc = [""] * 256
        for code, glyph, _ in afms[name][3]:
            if 0x20 <= code <= 0xFF:
                enc[code] = glyph
        return enc

    standard = afm_encoding("Helvetica")
    symbol_enc = afm_encoding("Symbol")
    symbol_enc[0xA0] = ""  # the AFM puts the Euro there; the font's encoding leaves it empty
    zapf_enc = afm_encoding("ZapfDingbats")
    for code in range(0x80, 0x8E):  # the AFM's unencoded ornaments: empty in the encoding
        zapf_enc[code] = ""
    winansi = codec_encoding("cp1252", aglnames)
    for code in (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D):
        winansi[code] = "bullet"
    winansi[0xA0], winansi[0xAD] = "space", "hyphen"
    macroman = codec_encoding("mac_roman", aglnames)
    macroman[0x7F], macroman[0xCA], macroman[0xDB], macroman[0xF0] = "UL", "space", "currency", "apple"
    for name in ("notequal", "infinity", "lessequal", "greaterequal", "partialdiff", "summation",
                 "product", "pi", "integral", "Omega", "radical", "approxequal", "Delta", "lozenge"):
        if name not in macroman:
            fail("MacRoman lacks " + name)
    if not MACEXPERT:
        fail("gs_mex_e.ps not found (libgs10-common)")
    macexpert = read_ps_encoding(open(MACEXPERT[-1], encoding="latin-1").read())
    for enc in (standard, winansi, macroman, macexpert, symbol_enc, zapf_enc):
        for code in range(0x20):
            enc[code] = ""

    out = []
    out.append("// Generated by engine/fonts/gen/make_font_data.py; do not edit.")
    out.append("//")
    out.append("// The widths, metrics and the Standard, Symbol and ZapfDingbats encodings come from")
    out.append("// Adobe's Core 14 AFM files, whose notices follow:")
    for n in sorted(set(notices)):
        out.extend("//   " + l for l in textwrap.wrap(n, 94))
    out.extend("// " + l for l in textwrap.wrap(must_read, 96))
    out.append("// Modified: only the glyph names, codes, widths, ascents, descents and boxes are kept.")
    out.append("//")
    out.append("// The glyph lists are Adobe's; their notice:")
    for l in agl_notice.splitlines():
        out.append("//   " + l)
    out.append("//")
    out.append("// The MacExpert encoding vector is read from Ghostscript's gs_mex_e.ps")
    out.append("// (Copyright (C) 2001-2021 Artifex Software, Inc.).")
    out.append("// clang-format off")
    out.append('#include "engine/fonts/font_data.h"')
    out.append("")
    out.append("namespace vx::fontdata {")
    out.append("")
    emit_encoding(out, "kStandardEncoding", standard)
    emit_encoding(out, "kWinAnsiEncoding", winansi)
    emit_encoding(out, "kMacRomanEncoding", macroman)
    emit_encoding(out, "kMacExpertEncoding", macexpert)
    emit_encoding(out, "kSymbolEncoding", symbol_enc)
    emit_encoding(out, "kZapfDingbatsEncoding", zapf_enc)
    out.append("")
    ids = {"Symbol": "TvxEncodingId::Symbol", "ZapfDingbats": "TvxEncodingId::ZapfDingbats"}
    # One sorted list of glyph names per distinct set (the twelve Latin fonts share one), and
    # one array of widths in that order per distinct set of widths (the four Courier fonts
    # share one).
    names_var, width_var, name_lists, width_lists = {}, {}, {}, {}
    for i, name in enumerate(STANDARD14):
        glyphs = sorted(afms[name][3], key=lambda g: g[1].encode())
        names = tuple(g[1] for g in glyphs)
        if names not in name_lists:
            name_lists[names] = "kGlyphNames%d" % len(name_lists)
            out.append("static const std::string_view %s[%d] = {" % (name_lists[names], len(names)))
            out.extend(textwrap.wrap(" ".join(cstr(n) + "," for n in names), 96,
                                     initial_indent="    ", subsequent_indent="    "))
            out.append("};")
        names_var[name] = name_lists[names]
        widths = (names, tuple(g[2] for g in glyphs))
        if widths not in width_lists:
            width_lists[widths] = "kWidths%d" % i
            out.append("static const int16_t %s[%d] = {" % (width_lists[widths], len(glyphs)))
            out.extend(textwrap.wrap(" ".join("%d," % w for w in widths[1]), 96,
                                     initial_indent="    ", subsequent_indent="    "))
            out.append("};")
        width_var[name] = width_lists[widths]
    out.append("")
    out.append("const std::array<TvxBuiltInMetrics, 14> kBuiltInMetrics = {{")
    for i, name in enumerate(STANDARD14):
        ascent, descent, box, glyphs = afms[name]
        enc = ids.get(name, "TvxEncodingId::Standard")
        encname = "CustomEncoding" if name in ids else "StandardEncoding"
        out.append("    {%s, %d, %d, {%d, %d, %d, %d}, %s, %s, %s, %s, %d}," %
                   (cstr(name), ascent, descent, *box, enc, cstr(encname), names_var[name],
                    width_var[name], len(glyphs)))
    out.append("}};")
    out.append("")
    for var, lst in (("kAdobeGlyphList", glyph_list), ("kZapfDingbatsGlyphList", zapf_list)):
        lst = sorted(lst, key=lambda g: g[0].encode())
        out.append("const std::array<TvxGlyphUnicode, %d> %s = {{" % (len(lst), var))
        out.append("\n".join("    {%s, 0x%04X}," % (cstr(n), u) for n, u in lst))
        out.append("}};")
    out.append("")
    out.append("const std::array<TvxStdFontMapEntry, 49> kStdFontMap = {{")
    out.append("\n".join("    {%s, %s}," % (cstr(a), cstr(b)) for a, b in stdmap))
    out.append("}};")
    out.append("")
    out.append("const std::array<TvxSymbolCode, %d> kUnicodeToSymbol = {{" % len(symbol))
    out.append("\n".join("    {0x%04X, 0x%02X}," % (u, c) for u, c in sorted(symbol.items())))
    out.append("}};")
    out.append("")
    out.append("}  // namespace vx::fontdata")
    open(OUT, "w", encoding="utf-8").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
