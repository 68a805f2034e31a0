#!/usr/bin/env python3
"""Makes the security handler's fixtures and the expected values beside them.

Encrypted files come from qpdf; the values a document would read from /Encrypt and the
trailer's /ID are taken with `qpdf --json`, the expected authentication outcomes with
`qpdf --show-encryption`, and the plain bytes of streams and strings with qpdf's decryption.
Two more files, whose /ID qpdf would never write (a short hex one and a long literal one), are
encrypted here and then checked with qpdf before they are kept.

Run from this folder: ./make_fixtures.py
"""
import hashlib
import json
import re
import subprocess
import sys
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")

# ---------------------------------------------------------------- the plain document


def build_pdf(objects, trailer_extra=b""):
    """objects: list of bodies (bytes) for objects 1..n; returns the file with an xref."""
    return pdf_file(objects, trailer=b"/Info 5 0 R " + trailer_extra)


def stream(dict_body, data):
    return b"<< %s /Length %d >>\nstream\n" % (dict_body, len(data)) + data + b"\nendstream"


CONTENT = b"".join(b"BT /F1 12 Tf 72 %d Td (Line %d of the secret page) Tj ET\n" % (720 - 14 * i, i)
                   for i in range(40))
# A larger stream of every byte value, so deciphering runs over many RC4 rounds.
BLOB = bytes((i * 131 + (i >> 7)) & 0xFF for i in range(1500))
METADATA = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>\n<?xpacket end="w"?>')


def plain_objects():
    return [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R /RxBlob 7 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 8 0 R >> >> >>",
        stream(b"", CONTENT),
        b"<< /Title (Secret report) /Author (A. N. Author) /Subject <00FF10203040> >>",
        stream(b"/Type /Metadata /Subtype /XML", METADATA),
        stream(b"", BLOB),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]


# ---------------------------------------------------------------- qpdf runs


def run(args, check=True):
    r = subprocess.run(args, capture_output=True)
    if check and r.returncode not in (0, 3):  # 3: warnings only
        sys.exit("failed: %s\n%s" % (" ".join(args), r.stderr.decode()))
    return r.stdout


def pdf_string(value):
    """A string of qpdf's JSON (b:hex or u:text) as bytes."""
    if value.startswith("b:"):
        return bytes.fromhex(value[2:])
    if value.startswith("u:"):
        return value[2:].encode("utf-8")
    raise ValueError(value)


def json_objects(path, password):
    out = run(["qpdf", "--json", "--json-key=qpdf", "--json-stream-data=none",
               "--password=" + password, path])
    return json.loads(out)["qpdf"][1]


def encryption_values(path, password):
    objs = json_objects(path, password)
    trailer = objs["trailer"]["value"]
    enc = objs["obj:" + trailer["/Encrypt"]]["value"]
    lines = ["Filter " + enc["/Filter"].lstrip("/"), "V %d" % enc.get("/V", 0),
             "R %d" % enc["/R"], "Length %d" % enc.get("/Length", 0),
             "O " + pdf_string(enc["/O"]).hex(), "U " + pdf_string(enc["/U"]).hex(),
             "P %d" % enc["/P"], "ID " + pdf_string(trailer["/ID"][0]).hex(),
             "EncryptMetadata %d" % (0 if enc.get("/EncryptMetadata") is False else 1)]
    if "/StmF" in enc:
        lines.append("StmF " + enc["/StmF"].lstrip("/"))
    if "/StrF" in enc:
        lines.append("StrF " + enc["/StrF"].lstrip("/"))
    for name, cf in enc.get("/CF", {}).items():
        lines.append("CF %s %s" % (name.lstrip("/"), cf.get("/CFM", "/None").lstrip("/")))
    return "\n".join(lines) + "\n"


PERMISSION_LINES = ["extract for accessibility", "extract for any purpose",
                    "print low resolution", "print high resolution",
                    "modify document assembly", "modify forms", "modify annotations",
                    "modify other"]


def auth_row(name, path, password):
    text = run(["qpdf", "--show-encryption", "--password=" + password, path]).decode()
    if "Supplied password is owner password" in text:
        match = "owner"
    elif "Supplied password is user password" in text:
        match = "user"
    else:
        match = "none"
    user = re.search(r"^User password = (.*)$", text, re.M).group(1) if match == "owner" else ""
    flags = "".join("1" if re.search(r"^%s: allowed$" % p, text, re.M) else "0"
                    for p in PERMISSION_LINES)
    return "\t".join([name, password or "-", match, user or "-", flags])


def raw_object(pdf, num):
    """The encrypted stream data or the first string of object `num` in a file qpdf wrote."""
    m = re.search(rb"(?:^|\n)%d 0 obj\n" % num, pdf)
    start = m.end()
    end = pdf.index(b"endobj", start)
    body = pdf[start:end]
    s = re.search(rb"/Length (\d+).*?stream\r?\n", body, re.S)
    if s and b"stream" in body:
        return "stream", body[s.end():s.end() + int(s.group(1))]
    h = re.search(rb"<([0-9a-fA-F]+)>", body)
    return "string", bytes.fromhex(h.group(1).decode())


def plain_object(path, password, num, kind, key):
    if kind == "stream":
        return run(["qpdf", "--password=" + password, "--show-object=%d" % num,
                    "--raw-stream-data", path])
    value = json_objects(path, password)["obj:%d 0 R" % num]["value"]
    return pdf_string(value[key])


# ---------------------------------------------------------------- our own RC4 encryptor


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def rc4_20(key, data):
    for i in range(20):
        data = rc4(bytes(b ^ i for b in key), data)
    return data


def pad(pw):
    return (pw + PADDING)[:32]


def encrypt_r3(objects, user, owner, file_id, n=16, p=-3904):
    """Revision 3 with an n-byte key: every 50-fold rehash takes the first n bytes."""
    d = hashlib.md5(pad(owner)).digest()
    for _ in range(50):
        d = hashlib.md5(d[:n]).digest()
    o = rc4_20(d[:n], pad(user))
    k = hashlib.md5(pad(user) + o + p.to_bytes(4, "little", signed=True) + file_id).digest()
    for _ in range(50):
        k = hashlib.md5(k[:n]).digest()
    k = k[:n]
    u = rc4_20(k, hashlib.md5(PADDING + file_id).digest()) + bytes(16)
    result = []
    for num, body in enumerate(objects, start=1):
        okey = hashlib.md5(k + num.to_bytes(3, "little") + b"\0\0").digest()[:min(n + 5, 16)]
        if b"stream\n" in body:
            head, rest = body.split(b"stream\n", 1)
            data = rest[: -len(b"\nendstream")]
            head = re.sub(rb"/Length \d+", b"/Length %d" % len(data), head)
            body = head + b"stream\n" + rc4(okey, data) + b"\nendstream"
        else:
            body = re.sub(rb"\(([^()]*)\)", lambda m: b"<" + rc4(okey, m.group(1)).hex().encode()
                          + b">", body)
            body = re.sub(rb"<([0-9A-F]{12})>", lambda m: b"<" + rc4(
                okey, bytes.fromhex(m.group(1).decode())).hex().encode() + b">", body)
        result.append(body)
    enc = (b"<< /Filter /Standard /V 2 /R 3 /Length %d /O <%s> /U <%s> /P %d >>"
           % (8 * n, o.hex().encode(), u.hex().encode(), p))
    return result + [enc], len(result) + 1


def make_own(name, id_token, file_id, n=16):
    objects, enc_num = encrypt_r3(plain_objects(), b"user", b"owner", file_id, n)
    pdf = build_pdf(objects, b"/Encrypt %d 0 R /ID [%s %s] " % (enc_num, id_token, id_token))
    path = name + ".pdf"
    open(path, "wb").write(pdf)
    # qpdf must read the file exactly as we meant it.
    for pw in ("user", "owner"):
        got = run(["qpdf", "--password=" + pw, "--show-object=4", "--raw-stream-data", path])
        if got != CONTENT:
            sys.exit("%s: qpdf does not decrypt it with %s" % (path, pw))
    return path


# ---------------------------------------------------------------- the fixtures

QPDF_FIXTURES = [
    # name, user, owner, qpdf encryption arguments
    ("r2_40_user", "user", "owner", ["40", "--print=n", "--modify=n", "--annotate=n"]),
    ("r2_40_empty", "", "owner", ["40"]),
    ("r3_128_user", "user", "owner",
     ["128", "--use-aes=n", "--print=low", "--modify=none", "--extract=n"]),
    ("r3_128_empty", "", "owner", ["128", "--use-aes=n", "--modify=form", "--assemble=n"]),
    ("r4_v2_user", "user", "owner", ["128", "--use-aes=n", "--force-V4", "--extract=n"]),
    ("r4_v2_cleartext", "", "owner",
     ["128", "--use-aes=n", "--force-V4", "--cleartext-metadata", "--print=none"]),
    ("aes128", "user", "owner", ["128", "--use-aes=y"]),
    ("aes256", "user", "owner", ["256"]),
]

# Objects whose plain bytes the tests compare: (how to find it, kind, key of a string).
CHECKED_OBJECTS = [("content", "stream", None), ("blob", "stream", None),
                   ("info", "string", "/Title"), ("info", "string", "/Subject")]


def object_numbers(path):
    """qpdf renumbers objects: find the ones the tests check."""
    objs = json_objects(path, "owner")
    num = lambda ref: int(ref.split()[0])
    trailer = objs["trailer"]["value"]
    catalog = objs["obj:" + trailer["/Root"]]["value"]
    pages = objs["obj:" + catalog["/Pages"]]["value"]
    page = objs["obj:" + pages["/Kids"][0]]["value"]
    return {"content": num(page["/Contents"]), "blob": num(catalog["/RxBlob"]),
            "info": num(trailer["/Info"])}


def main():
    open("plain.pdf", "wb").write(build_pdf(plain_objects()))
    auth, objects = [], []
    fixtures = []
    for name, user, owner, args in QPDF_FIXTURES:
        path = name + ".pdf"
        run(["qpdf", "--allow-weak-crypto", "--object-streams=disable", "--stream-data=preserve",
             "--encrypt", user, owner]
            + args + ["--", "plain.pdf", path])
        fixtures.append((path, name))
    fixtures.append((make_own("id_hex8", b"<0123456789ABCDEF>", bytes.fromhex("0123456789ABCDEF")),
                     "id_hex8"))
    literal = b"rastrix-literal-identifier-of-forty-byte"
    assert len(literal) == 40
    fixtures.append((make_own("id_lit40", b"(" + literal + b")", literal), "id_lit40"))
    # Revision 3 with a 56-bit key, which /Length alone tells apart from a 128-bit one.
    file_id = hashlib.md5(b"r3_56").digest()
    fixtures.append((make_own("r3_56", b"<" + file_id.hex().encode() + b">", file_id, n=7),
                     "r3_56"))

    for path, name in fixtures:
        open(name + ".enc", "w").write(encryption_values(path, "owner"))
        if name.startswith("aes"):
            continue
        for pw in ("user", "owner", "wrong", ""):
            auth.append(auth_row(name, path, pw))
        pdf = open(path, "rb").read()
        numbers = object_numbers(path)
        for what, kind, key in CHECKED_OBJECTS:
            num = numbers[what]
            if kind == "string":
                body = pdf[re.search(rb"(?:^|\n)%d 0 obj\n" % num, pdf).end():]
                body = body[:body.index(b"endobj")]
                m = re.search(re.escape(key.encode()) + rb"\s*<([0-9a-fA-F]+)>", body)
                raw = bytes.fromhex(m.group(1).decode())
            else:
                _, raw = raw_object(pdf, num)
            plain = plain_object(path, "owner", num, kind, key)
            objects.append("\t".join([name, str(num), "0", raw.hex(), plain.hex()]))
    open("auth.tsv", "w").write(
        "# fixture\tpassword (- empty)\tmatch\trecovered user password\tqpdf permissions "
        "(accessibility copy print highres assembly forms annotations modify)\n"
        + "\n".join(auth) + "\n")
    open("objects.tsv", "w").write("# fixture\tobject\tgeneration\tencrypted hex\tplain hex\n"
                                   + "\n".join(objects) + "\n")


if __name__ == "__main__":
    main()
