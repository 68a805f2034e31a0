#!/usr/bin/env python3
"""Makes the cross-reference fixtures and what qpdf reads from them.

From one source document, qpdf writes a classic table (classic.pdf), object streams with a
cross-reference stream (objstm.pdf, uncompressed; objstm_flate.pdf, Flate with the PNG
predictor as qpdf writes it). This script then builds what qpdf does not write: a
cross-reference stream without object streams (xrefstream.pdf), a hybrid file with /XRefStm
(hybrid.pdf), and incremental updates that change, free and add objects, one over a classic
table (update_table.pdf) and one over the cross-reference stream (update_stream.pdf).

For each fixture <name>.pdf it stores qpdf's view: <name>.xref (qpdf --show-xref) and
<name>.objects (each object of qpdf --json as "num gen text", the text in the compact form
that the tests print the engine's objects in, and a last line "trailer /Root text").
"""
import base64
import json
import os
import re
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
os.chdir(HERE)


def source_document():
    content = [b"BT /F1 24 Tf 72 700 Td (Page %d) Tj ET\n0.5 0.25 0.75 rg 100 100 200 150 re f" % i
               for i in range(1, 4)]
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Extra 12 0 R /PageMode /UseNone >>",
        2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        9: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        10: b"<< /Font << /F1 9 0 R >> /ProcSet [/PDF /Text] >>",
        11: b"<< /Title (Cross reference fixture) /Author (Rastrix tests) /Trapped false >>",
        12: b"<< /Numbers [1 -2 3.5 0.125] /Flags [true false null] /Nested << /Deep << /X 1 >> >> >>",
    }
    for i in range(3):
        objs[3 + i] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 10 0 R "
                       b"/Contents %d 0 R /Rotate %d >>" % (6 + i, 90 * i))
        objs[6 + i] = b"<< /Length %d >>\nstream\n" % len(content[i]) + content[i] + b"\nendstream"
    return pdf_file(objs, trailer=b"/Info 11 0 R ")


def qpdf(*args):
    subprocess.run(["qpdf", *args], check=True)


def object_offsets(data):
    """Offsets of the "N G obj" headers that start a line, the last one of each number."""
    found = {}
    for m in re.finditer(rb"(?m)^(\d+) (\d+) obj\b", data):
        found[int(m.group(1))] = m.start()
    return found


def body_of(data, num):
    start = object_offsets(data)[num]
    m = re.compile(rb"\d+ \d+ obj\s*").match(data, start)
    end = data.index(b"endobj", m.end())
    return data[m.end():end].rstrip()


def trailer_value(data, key):
    m = re.findall(rb"/" + key + rb" (\d+ \d+ R|\d+)", data)
    return m[-1].decode() if m else None


def last_startxref(data):
    return int(re.findall(rb"startxref\s+(\d+)", data)[-1])


def xref_stream(entries, size, widths, index, extra, prev=None):
    """An uncompressed cross-reference stream object's text (without the object header)."""
    rows = bytearray()
    for (t, a, b) in entries:
        for value, width in zip((t, a, b), widths):
            if width:
                rows += value.to_bytes(width, "big")
    d = b"<< /Type /XRef /Size %d /W [%d %d %d]" % ((size,) + tuple(widths))
    if index is not None:
        d += b" /Index [" + b" ".join(b"%d" % v for v in index) + b"]"
    if prev is not None:
        d += b" /Prev %d" % prev
    d += b" " + extra + b" /Length %d >>\nstream\n" % len(rows)
    return d + bytes(rows) + b"\nendstream"


def make_xrefstream(classic):
    """The classic file's objects with a cross-reference stream (/W [1 2 1], no /Index)."""
    offs = object_offsets(classic)
    body_end = classic.rindex(b"\nxref\n") + 1
    out = bytearray(classic[:body_end])
    size = max(offs) + 2
    stream_num = size - 1
    at = len(out)
    entries = [(0, 0, 255)] + [(1, offs[n], 0) for n in range(1, size - 1)] + [(1, at, 0)]
    extra = b"/Root %s /Info %s" % (trailer_value(classic, b"Root").encode(),
                                     trailer_value(classic, b"Info").encode())
    out += b"%d 0 obj\n" % stream_num + xref_stream(entries, size, (1, 2, 1), None, extra)
    out += b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % at
    return bytes(out)


def make_hybrid():
    """A table for the plain objects and an /XRefStm stream for those in an object stream."""
    plain = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
           b"/Resources << /Font << /F1 5 0 R >> >> >>",
    }
    content = b"BT /F1 12 Tf 10 10 Td (Hybrid) Tj ET"
    plain[4] = b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"
    packed = {5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
              6: b"<< /Title (Hybrid fixture) /Keywords (table and stream) >>"}
    # The object stream: header "num offset" pairs, then the objects.
    parts, header, pos = [], [], 0
    for n in sorted(packed):
        header.append(b"%d %d" % (n, pos))
        parts.append(packed[n] + b"\n")
        pos += len(parts[-1])
    head = b" ".join(header) + b"\n"
    body = head + b"".join(parts)
    plain[7] = (b"<< /Type /ObjStm /N %d /First %d /Length %d >>\nstream\n" % (len(packed), len(head), len(body))
                + body + b"\nendstream")
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offs = {}
    for n in sorted(plain):
        offs[n] = len(out)
        out += b"%d 0 obj\n" % n + plain[n] + b"\nendobj\n"
    stm_at = len(out)
    entries = [(2, 7, 0), (2, 7, 1)]
    out += b"8 0 obj\n" + xref_stream(entries, 9, (1, 2, 1), [5, 2], b"") + b"\nendobj\n"
    table = len(out)
    out += b"xref\n0 5\n0000000000 65535 f \n"
    out += b"".join(b"%010d 00000 n \n" % offs[n] for n in range(1, 5))
    out += b"7 2\n%010d 00000 n \n%010d 00000 n \n" % (offs[7], stm_at)
    out += (b"trailer\n<< /Size 9 /Root 1 0 R /Info 6 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n"
            % (stm_at, table))
    return bytes(out)


def make_update_table(classic):
    """An update that changes the Info dictionary, frees the /Extra object, adds one object."""
    offs = object_offsets(classic)
    size = max(offs) + 1
    info = int(trailer_value(classic, b"Info").split()[0])
    extra = int(re.search(rb"/Extra (\d+) 0 R", classic).group(1))
    root = int(trailer_value(classic, b"Root").split()[0])
    new = size
    out = bytearray(classic)
    at = {}
    at[info] = len(out)
    out += b"%d 0 obj\n<< /Title (Updated title) /Subject %d 0 R >>\nendobj\n" % (info, new)
    at[new] = len(out)
    out += b"%d 0 obj\n(A string added by the update)\nendobj\n" % new
    at[root] = len(out)
    root_body = re.sub(rb"/Extra \d+ 0 R", b"", body_of(classic, root))
    out += b"%d 0 obj\n" % root + root_body + b"\nendobj\n"
    table = len(out)
    rows = {0: b"%010d 65535 f \n" % extra, extra: b"0000000000 00001 f \n"}
    for n in at:
        rows[n] = b"%010d 00000 n \n" % at[n]
    out += b"xref\n"
    nums = sorted(rows)
    # One subsection per run of consecutive numbers.
    i = 0
    while i < len(nums):
        j = i
        while j + 1 < len(nums) and nums[j + 1] == nums[j] + 1:
            j += 1
        out += b"%d %d\n" % (nums[i], j - i + 1) + b"".join(rows[n] for n in nums[i:j + 1])
        i = j + 1
    out += (b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n"
            % (new + 1, root, info, last_startxref(classic), table))
    return bytes(out)


def make_update_stream(objstm):
    """An update over a cross-reference stream: an object from an object stream changed
    (now at an offset), another one freed, one added; the update's own stream uses /Index."""
    listing = subprocess.run(["qpdf", "--show-xref", "objstm.pdf"], check=True,
                             capture_output=True, text=True).stdout
    compressed = [int(m) for m in re.findall(r"^(\d+)/0: compressed", listing, re.M)]
    size = int(re.search(rb"/Size (\d+)", objstm[last_startxref(objstm):]).group(1))
    root = int(trailer_value(objstm, b"Root").split()[0])
    info = int(trailer_value(objstm, b"Info").split()[0])
    extra_ref = subprocess.run(["qpdf", "--show-object=%d" % root, "objstm.pdf"], check=True,
                               capture_output=True, text=True).stdout
    extra = int(re.search(r"/Extra (\d+) 0 R", extra_ref).group(1))
    root_text = re.sub(r"/Extra \d+ 0 R", "", extra_ref.strip()).encode()
    assert info in compressed and extra in compressed
    new = size
    out = bytearray(objstm)
    at = {}
    at[info] = len(out)
    out += b"%d 0 obj\n<< /Title (Stream update) /Count 7 >>\nendobj\n" % info
    at[root] = len(out)
    out += b"%d 0 obj\n" % root + root_text + b"\nendobj\n"
    at[new] = len(out)
    out += b"%d 0 obj\n[1 2 (three)]\nendobj\n" % new
    stream_num = new + 1
    at[stream_num] = len(out)
    rows = {extra: (0, 0, 1)}
    for n in at:
        rows[n] = (1, at[n], 0)
    nums = sorted(rows)
    index = []
    for n in nums:
        if index and index[-2] + index[-1] == n:
            index[-1] += 1
        else:
            index += [n, 1]
    entries = [rows[n] for n in nums]
    out += b"%d 0 obj\n" % stream_num + xref_stream(
        entries, stream_num + 1, (1, 4, 2), index, b"/Root %d 0 R /Info %d 0 R" % (root, info),
        prev=last_startxref(objstm))
    out += b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % at[stream_num]
    return bytes(out)


def canon(v):
    """The compact text of a qpdf JSON value, as the tests print the engine's objects."""
    if isinstance(v, bool):
        return "true" if v else "false"
    if v is None:
        return "null"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        return ("%.6f" % v).rstrip("0").rstrip(".")
    if isinstance(v, list):
        return "[" + " ".join(canon(x) for x in v) + "]"
    if isinstance(v, dict):
        if "stream" in v:
            s = v["stream"]
            data = base64.b64decode(s.get("data", ""))
            return "stream" + canon(s["dict"]) + "#" + data.hex()
        if "value" in v:
            return canon(v["value"])
        return "<<" + " ".join(k[1:] + ":" + canon(v[k]) for k in sorted(v)) + ">>"
    if v.startswith("u:"):
        return "(" + v[2:] + ")"
    if v.startswith("b:"):
        return "<" + v[2:].lower() + ">"
    if v.startswith("/"):
        return v
    if re.fullmatch(r"\d+ \d+ R", v):
        return v
    raise ValueError("unexpected JSON value " + repr(v))


def record(name):
    pdf = name + ".pdf"
    listing = subprocess.run(["qpdf", "--show-xref", pdf], check=True, capture_output=True,
                             text=True).stdout
    with open(name + ".xref", "w") as f:
        f.write(listing)
    # Exit status 3 is success with warnings: qpdf warns about an object that an object
    # stream still holds after an update freed it.
    run = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-stream-data=inline",
                          "--decode-level=generalized", pdf], capture_output=True, text=True)
    if run.returncode not in (0, 3):
        sys.exit(run.stderr)
    doc = json.loads(run.stdout)
    lines = []
    objects = doc["qpdf"][1]
    for key in sorted(objects, key=lambda k: (k != "trailer", k)):
        if key == "trailer":
            continue
        num, gen = re.fullmatch(r"obj:(\d+) (\d+) R", key).groups()
        if not re.search(r"(?m)^%s/%s: " % (num, gen), listing):
            continue  # qpdf shows a freed object that an object stream still holds as null
        lines.append("%s %s %s" % (num, gen, canon(objects[key])))
    lines.sort(key=lambda l: int(l.split()[0]))
    trailer = objects["trailer"]["value"]
    lines.append("trailer /Root " + canon(trailer["/Root"]))
    with open(name + ".objects", "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    with open("source.pdf", "wb") as f:
        f.write(source_document())
    qpdf("--static-id", "--object-streams=disable", "--stream-data=uncompress", "source.pdf",
         "classic.pdf")
    qpdf("--static-id", "--object-streams=generate", "--stream-data=uncompress", "source.pdf",
         "objstm.pdf")
    qpdf("--static-id", "--object-streams=generate", "--compress-streams=y",
         "--stream-data=compress", "source.pdf", "objstm_flate.pdf")
    classic = open("classic.pdf", "rb").read()
    objstm = open("objstm.pdf", "rb").read()
    builders = {
        "xrefstream": lambda: make_xrefstream(classic),
        "hybrid": make_hybrid,
        "update_table": lambda: make_update_table(classic),
        "update_stream": lambda: make_update_stream(objstm),
    }
    for name, build in builders.items():
        with open(name + ".pdf", "wb") as f:
            f.write(build())
    os.remove("source.pdf")
    for name in ["classic", "objstm", "objstm_flate"] + list(builders):
        record(name)
        # qpdf must read every fixture without repairing it.
        check = subprocess.run(["qpdf", "--check", name + ".pdf"], capture_output=True, text=True)
        said = check.stdout + check.stderr
        if check.returncode not in (0, 3) or re.search("damaged|reconstruct|recover", said):
            sys.exit("qpdf finds %s.pdf damaged:\n%s" % (name, said))


if __name__ == "__main__":
    main()
