#!/usr/bin/env bash
# Remakes the window's fixtures: small uncompressed PDFs written by python3, normalised and
# encrypted by qpdf.
#   letter2.pdf   2 Letter pages, each with a filled rectangle
#   ten.pdf       10 Letter pages
#   small.pdf     1 page of 144 x 72 points
#   rc4.pdf       letter2.pdf with RC4 128-bit encryption, user password "USER"
#   euro.pdf      letter2.pdf with RC4 128-bit encryption, user password the single byte 0x80
#                 (the euro sign in Windows-1252, a C1 control in Latin-1)
set -eu
cd "$(dirname "$0")"
make_pdf() {  # $1 page count, $2 output, $3 page width, $4 page height (points)
  python3 - "$1" "$2" "${3:-612}" "${4:-792}" <<'PY'
import sys
n, out, w, h = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
kids = []
for i in range(n):
    page, content = 3 + 2 * i, 4 + 2 * i
    kids.append(f"{page} 0 R")
    data = f"0 0 1 rg {10 + 10 * i} 10 50 40 re f".encode()
    objs[page] = f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}] /Contents {content} 0 R >>".encode()
    objs[content] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
objs[2] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {n} >>".encode()
body, offsets = b"%PDF-1.4\n", {}
for num in sorted(objs):
    offsets[num] = len(body)
    body += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
xref = len(body)
body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for num in sorted(objs):
    body += b"%010d 00000 n \n" % offsets[num]
body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(out, "wb").write(body)
PY
}
make_pdf 2 raw2.pdf
make_pdf 10 raw10.pdf
make_pdf 1 raw1.pdf 144 72
qpdf --static-id raw1.pdf small.pdf
qpdf --static-id raw2.pdf letter2.pdf
qpdf --static-id raw10.pdf ten.pdf
qpdf --static-id --allow-weak-crypto --encrypt USER OWNER 128 --use-aes=n -- letter2.pdf rc4.pdf
qpdf --static-id --allow-weak-crypto --password-mode=hex-bytes \
  --encrypt 80 4f574e4552 128 --use-aes=n -- letter2.pdf euro.pdf
rm raw1.pdf raw2.pdf raw10.pdf
