#!/usr/bin/env python3
"""Small PDF files with outlines for the outline tests, written object by object with a
correct cross-reference table, and for each the listing qpdf makes of its outline
(<name>.outline.txt: one line per item in tree order, two blanks of indent per level, the
title in UTF-8, a tab and the destination's page number, 0 without one), which the tests
compare against. Run from this folder: python3 make_fixtures.py"""
import json
import os
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402


def pdf(objects):
    return pdf_file(objects, header=b"%PDF-1.7", free_generation=0)


def doc(page_count, outline=None, catalog_extra=""):
    """A catalog (1), a flat page tree (2), pages 3.. and the outline objects given."""
    kids = " ".join("%d 0 R" % (3 + i) for i in range(page_count))
    outlines = "/Outlines 10 0 R " if outline else ""
    objs = {1: "<< /Type /Catalog /Pages 2 0 R %s%s>>" % (outlines, catalog_extra),
            2: "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, page_count)}
    for i in range(page_count):
        objs[3 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"
    objs.update(outline or {})
    return objs


def lit(data):
    """A literal string of raw bytes, with the three bytes that need it escaped."""
    if isinstance(data, str):
        data = data.encode("latin-1")
    body = data.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")
    return "(" + body.decode("latin-1") + ")"


def utf16(text):
    return lit(b"\xfe\xff" + text.encode("utf-16-be"))


FILES = {
    # A (A1, A2 (A2a)), B, C, D, E with explicit destinations of several views and GoTo actions.
    "nested.pdf": doc(4, {
        10: "<< /Type /Outlines /First 11 0 R /Last 18 0 R /Count 8 >>",
        11: "<< /Title (Chapter A) /Parent 10 0 R /First 12 0 R /Last 13 0 R /Count 3 /Next 14 0 R "
            "/Dest [3 0 R /XYZ 72 720 null] >>",
        12: "<< /Title (Section A1) /Parent 11 0 R /Next 13 0 R /Dest [4 0 R /FitR 10 20 300 400] >>",
        13: "<< /Title (Section A2) /Parent 11 0 R /Prev 12 0 R /First 16 0 R /Last 16 0 R /Count 1 "
            "/A << /S /GoTo /D [5 0 R /Fit] >> >>",
        16: "<< /Title (Part A2a) /Parent 13 0 R /Dest [6 0 R /FitH 500] >>",
        14: "<< /Title (Chapter B) /Parent 10 0 R /Prev 11 0 R /Next 15 0 R "
            "/A << /S /GoTo /D [4 0 R /XYZ null null 1.5] >> >>",
        15: "<< /Title (Chapter C) /Parent 10 0 R /Prev 14 0 R /Next 17 0 R >>",
        17: "<< /Title (Link D) /Parent 10 0 R /Prev 15 0 R /Next 18 0 R "
            "/A << /S /URI /URI (http://example.invalid/) >> >>",
        18: "<< /Title (Chapter E) /Parent 10 0 R /Prev 17 0 R /Dest [5 0 R /FitBV 33.5] >>",
    }),
    # Titles as UTF-16BE (literal and hex), in the code page, and not a string at all.
    "utf16.pdf": doc(2, {
        10: "<< /Type /Outlines /First 11 0 R /Last 16 0 R /Count 6 >>",
        11: "<< /Title <FEFF00410042> /Parent 10 0 R /Next 12 0 R /Dest [3 0 R /Fit] >>",
        12: "<< /Title %s /Parent 10 0 R /Prev 11 0 R /Next 13 0 R /Dest [4 0 R /Fit] >>"
            % utf16("Caf\u00e9 \u20ac (x)"),
        13: "<< /Title %s /Parent 10 0 R /Prev 12 0 R /Next 14 0 R /Dest [3 0 R /Fit] >>"
            % utf16("\u65e5\u672c\u8a9e \U0001D11E"),
        14: "<< /Title %s /Parent 10 0 R /Prev 13 0 R /Next 15 0 R /Dest [4 0 R /Fit] >>"
            % lit("R\xe9sum\xe9"),
        15: "<< /Title /NotAString /Parent 10 0 R /Prev 14 0 R /Next 16 0 R >>",
        16: "<< /Title %s /Parent 10 0 R /Prev 15 0 R >>" % utf16("\u00fe\u00ff"),
    }),
    # B's /Next leads back to A, A1's /Next to itself and its /First to the outline root.
    "cycle.pdf": doc(2, {
        10: "<< /Type /Outlines /First 11 0 R /Last 12 0 R >>",
        11: "<< /Title (A) /Parent 10 0 R /First 13 0 R /Last 13 0 R /Next 12 0 R /Dest [3 0 R /Fit] >>",
        12: "<< /Title (B) /Parent 10 0 R /Prev 11 0 R /Next 11 0 R /Dest [4 0 R /Fit] >>",
        13: "<< /Title (A1) /Parent 11 0 R /Next 13 0 R /First 10 0 R /Dest [4 0 R /Fit] >>",
    }),
    # Destinations and actions that lead to no page of the document.
    "odd.pdf": doc(2, {
        10: "<< /Type /Outlines /First 11 0 R /Last 19 0 R >>",
        11: "<< /Title (view name) /Parent 10 0 R /Next 12 0 R /Dest /FitB >>",
        12: "<< /Title (named) /Parent 10 0 R /Next 13 0 R /Dest (chapter1) >>",
        13: "<< /Title (missing page) /Parent 10 0 R /Next 14 0 R /Dest [99 0 R /Fit] >>",
        14: "<< /Title (unknown view) /Parent 10 0 R /Next 15 0 R /Dest [4 0 R /Zoom 1 2 3] >>",
        15: "<< /Title (type not a name) /Parent 10 0 R /Next 16 0 R /A << /S (GoTo) /D [3 0 R /Fit] >> >>",
        16: "<< /Title (goto without D) /Parent 10 0 R /Next 17 0 R /A << /S /GoTo >> >>",
        17: "<< /Title (goto to a view name) /Parent 10 0 R /Next 18 0 R /A << /S /GoTo /D /FitBH >> >>",
        18: "<< /Title (action not a dictionary) /Parent 10 0 R /Next 19 0 R /A [/GoTo] >>",
        19: "<< /Title (dest over action) /Parent 10 0 R /Dest [4 0 R /FitV 12] "
            "/A << /S /GoTo /D [3 0 R /Fit] >> >>",
    }),
    "no_outline.pdf": doc(1),
    "empty_outline.pdf": doc(1, {10: "<< /Type /Outlines /Count 0 >>"}),
}


# qpdf (and mutool) refuse an outline with a cycle; its listing is qpdf's listing of the same
# outline with the links back into the tree taken out.
ACYCLIC_TWINS = {
    "cycle.pdf": {**FILES["cycle.pdf"],
                  12: "<< /Title (B) /Parent 10 0 R /Prev 11 0 R /Dest [4 0 R /Fit] >>",
                  13: "<< /Title (A1) /Parent 11 0 R /Dest [4 0 R /Fit] >>"},
}


def qpdf_listing(name):
    """The outline as qpdf reads it, in the listing format."""
    if name in ACYCLIC_TWINS:
        with open("twin.tmp.pdf", "wb") as f:
            f.write(pdf(ACYCLIC_TWINS[name]))
        try:
            return qpdf_listing("twin.tmp.pdf")
        finally:
            os.remove("twin.tmp.pdf")
    out = subprocess.run(["qpdf", "--json=2", "--json-key=outlines", name],
                         capture_output=True, text=True)
    lines = []

    def walk(items, depth):
        for item in items:
            lines.append("%s%s\t%d" % ("  " * depth, item["title"], item.get("destpageposfrom1") or 0))
            walk(item.get("kids", []), depth + 1)

    walk(json.loads(out.stdout)["outlines"], 0)
    return "".join(line + "\n" for line in lines)


def main():
    for name, objects in FILES.items():
        with open(name, "wb") as f:
            f.write(pdf(objects))
        with open(name.replace(".pdf", ".outline.txt"), "w", encoding="utf-8") as f:
            f.write(qpdf_listing(name))


if __name__ == "__main__":
    main()
