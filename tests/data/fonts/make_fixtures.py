#!/usr/bin/env python3
"""Writes the font fixtures of tests/fonts (run from this folder; the PDFs are committed).

decode.pdf: one page showing, each on its own line, code 0x27 in Helvetica (Type 1, no
widths, no descriptor: the standard metrics and encoding) and codes 0x21 0x22 in
ZapfDingbats (its own encoding). Font objects are 4 (Helvetica) and 5 (ZapfDingbats)."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402


def write_pdf(path, objects):
    open(path, "wb").write(pdf_file(objects))


def stream(data):
    return b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


content = b"BT /F1 24 Tf 72 720 Td (\\047) Tj ET\nBT /F2 24 Tf 72 680 Td (!\\042) Tj ET"
write_pdf("decode.pdf", [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R"
    b" /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
    stream(content),
])
