#!/usr/bin/env python3
"""Writes the font fixtures of tests/fonts (run from this folder; the PDFs are committed).

decode.pdf: one page showing, each on its own line, code 0x27 in Helvetica (Type 1, no
widths, no descriptor: the standard metrics and encoding) and codes 0x21 0x22 in
ZapfDingbats (its own encoding). Font objects are 4 (Helvetica) and 5 (ZapfDingbats)."""


def write_pdf(path, objects):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for num, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(path, "wb").write(out)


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
