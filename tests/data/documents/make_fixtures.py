#!/usr/bin/env python3
"""Small PDF files for the document and component tests, written object by object with a
correct cross-reference table, plus what poppler's pdfinfo says of their pages (pdfinfo.json),
which the tests compare against. Run from this folder: python3 make_fixtures.py"""
import json
import re
import subprocess
import zlib
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402


def pdf(objects, trailer="", header=b"%PDF-1.4", root=1):
    """objects: {number: body text}; trailer: extra trailer entries."""
    return pdf_file(objects, trailer=trailer, header=header, root=root, free_generation=0)


def pages(*page_bodies, extra=""):
    """A catalog (1), a flat page tree (2) and the pages (3, 4, ...)."""
    kids = " ".join("%d 0 R" % (3 + i) for i in range(len(page_bodies)))
    objs = {1: "<< /Type /Catalog /Pages 2 0 R >>",
            2: "<< /Type /Pages /Kids [%s] /Count %d %s>>" % (kids, len(page_bodies), extra)}
    for i, body in enumerate(page_bodies):
        objs[3 + i] = "<< /Type /Page /Parent 2 0 R %s >>" % body
    return objs


FILES = {
    "letter.pdf": pdf(pages("/MediaBox [0 0 612 792]"), header=b"%PDF-1.7"),
    "rotations.pdf": pdf(pages(*("/MediaBox [0 0 200 100] /Rotate %s" % r
                                 for r in ["0", "90", "-90", "180", "270", "360", "450", "720", "45", "(x)"]))),
    "inherit.pdf": pdf({
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 595 842] /Rotate 90 >>",
        3: "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 300 500] /CropBox [10 10 210 290] >>",
        4: "<< /Type /Page /Parent 3 0 R >>",
        5: "<< /Type /Page /Parent 3 0 R /Rotate 0 /MediaBox [0 0 400 300] >>",
        6: "<< /Type /Page /Parent 2 0 R /CropBox [0 0 100 50] >>",
    }),
    "no_root.pdf": pdf(pages("/MediaBox [0 0 10 10]"), root=0),
    "root_not_dict.pdf": pdf({1: "42", 2: "<< /Type /Pages /Kids [] /Count 0 >>"}),
    "no_pages.pdf": pdf({1: "<< /Type /Catalog >>"}),
    "info.pdf": pdf({**pages("/MediaBox [0 0 10 10]"),
                     5: "<< /Producer <48656C6C6F> /CreationDate <443A32303230> >>"},
                    trailer="/Info 5 0 R "),
    "version9.pdf": pdf(pages("/MediaBox [0 0 10 10]"), header=b"%PDF-1.9"),
    "overstated_count.pdf": pdf({**pages("/MediaBox [0 0 10 10]", "/MediaBox [0 0 20 20]"),
                                 2: "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2000000000 >>"}),
    "streams.pdf": pdf({**pages("/MediaBox [0 0 10 10] /Contents 5 0 R"),
                        5: "<< /Length 11 >>\nstream\nhello world\nendstream",
                        6: "<< /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream"
                           % (len(zlib.compress(b"compressed data " * 4)),
                              zlib.compress(b"compressed data " * 4).decode("latin-1"))}),
    "two_catalogs.pdf": pdf({**pages("/MediaBox [0 0 10 10]"),
                             5: "<< /Type /Catalog /Pages 6 0 R >>",
                             6: "<< /Type /Pages /Kids [] /Count 0 >>"}),
    # Page tree entries the engine skips, each reported in the document's diagnostics: a page
    # listed twice, an integer, an annotation, and a node without /Kids that ends the walk
    # before page 8.
    "skipped_kids.pdf": pdf({
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R 3 0 R 5 0 R 6 0 R 4 0 R 7 0 R 8 0 R] /Count 3 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        4: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>",
        5: "42",
        6: "<< /Type /Annot >>",
        7: "<< /Type /Pages /Parent 2 0 R /Count 0 >>",
        8: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 30] >>",
    }),
    # More skipped entries than the diagnostics list keeps.
    "many_skipped_kids.pdf": pdf({
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R %s] /Count 1 >>" % " ".join(["0"] * 1004),
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    }),
}


def main():
    facts = {}
    for name, data in FILES.items():
        with open(name, "wb") as f:
            f.write(data)
        info = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", "100", name],
                              capture_output=True, text=True)
        pages_ = []
        for line in info.stdout.splitlines():
            m = re.match(r"Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts", line)
            if m:
                pages_.append({"size": [float(m.group(2)), float(m.group(3))]})
            m = re.match(r"Page\s+(\d+) rot:\s+(-?\d+)", line)
            if m:
                pages_[int(m.group(1)) - 1]["rot"] = int(m.group(2))
        facts[name] = {"opens": info.returncode == 0, "pages": pages_}
    with open("pdfinfo.json", "w") as f:
        json.dump(facts, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
