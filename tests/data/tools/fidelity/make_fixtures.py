#!/usr/bin/python3
"""Remakes the one-page PDFs that tests/tools/fidelity_features_test.py reads: each page uses
one thing the renderer leaves out by design (or a look-alike that it does draw), so the
comparison script's detection through mutool can be checked.

  python3 make_fixtures.py   (writes the files beside this script)"""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def pdf(objects, root_extra=""):
    """A PDF whose objects 3... are `objects` (bodies); 1 is the catalog, 2 the page tree with
    the one page 3."""
    bodies = ["<< /Type /Catalog /Pages 2 0 R %s>>" % root_extra,
              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"] + objects
    return pdf_file(bodies, header=b"%PDF-1.7", binary_comment=False)


def stream(dictionary, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def page(resources, contents_ref, extra=""):
    return ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources %s "
            "/Contents %s %s>>" % (resources, contents_ref, extra))


FIXTURES = {
    # A square annotation with its appearance (peers draw it), beside a link (drawn by nobody)
    # and a widget (drawn by the program too).
    "annotation_square.pdf": pdf([
        page("<< >>", "4 0 R", "/Annots [5 0 R 6 0 R 7 0 R]"),
        stream("", "0 0 1 rg 10 10 50 50 re f"),
        "<< /Type /Annot /Subtype /Square /Rect [100 100 150 150] /AP << /N 8 0 R >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 100 50 150] /Border [0 0 0] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /Rect [10 160 30 180] "
        "/AP << /N 9 0 R >> >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "1 0 0 RG 2 w 1 1 48 48 re S"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 g 0 0 20 20 re f"),
    ]),
    # A Separation colour whose tint transform is a PostScript calculator function.
    "ps_function.pdf": pdf([
        page("<< /ColorSpace << /CS0 [/Separation /Spot /DeviceRGB 5 0 R] >> >>", "4 0 R"),
        stream("", "/CS0 cs 0.5 sc 10 10 180 180 re f"),
        stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]", "{ dup 0 exch }"),
    ]),
    # A layer that the default view turns off.
    "hidden_layer.pdf": pdf([
        page("<< /Properties << /L0 5 0 R >> >>", "4 0 R"),
        stream("", "/OC /L0 BDC 1 0 0 rg 10 10 180 180 re f EMC"),
        "<< /Type /OCG /Name (Hidden) >>",
    ], "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> "),
    # Fills under a Multiply blend mode.
    "blend_multiply.pdf": pdf([
        page("<< /ExtGState << /G0 5 0 R >> >>", "4 0 R"),
        stream("", "1 0 0 rg 10 10 120 120 re f /G0 gs 0 0 1 rg 70 70 120 120 re f"),
        "<< /Type /ExtGState /BM /Multiply >>",
    ]),
    # Constant opacity on a fill and an isolated page group: both drawn by the program.
    "plain_alpha.pdf": pdf([
        page("<< /ExtGState << /G0 5 0 R >> >>", "4 0 R",
             "/Group << /S /Transparency /I true /CS /DeviceRGB >>"),
        stream("", "1 0 0 rg 10 10 120 120 re f /G0 gs 0 0 1 rg 70 70 120 120 re f"),
        "<< /Type /ExtGState /ca 0.5 >>",
    ]),
}

if __name__ == "__main__":
    for name, data in FIXTURES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
