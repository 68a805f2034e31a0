"""Writes a PDF file object by object with a correct cross-reference table: the one writer of
the fixture scripts under tests/data and the test tools that make PDF files.

A script beside its fixtures finds this module with
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "<up>", "support"))
"""

BINARY_COMMENT = b"%\xe2\xe3\xcf\xd3\n"


def _bytes(body):
    return body if isinstance(body, (bytes, bytearray)) else body.encode("latin-1")


def pdf_file(objects, trailer=b"", header=b"%PDF-1.4", binary_comment=True, root=1,
             free_generation=65535):
    """The file's bytes.

    objects: a list of bodies (numbered from 1) or {number: body}; bodies as bytes or text
    (Latin-1). Numbers missing between them get free entries of `free_generation`.
    trailer: entries after /Size and /Root (bytes or text, ending with a blank when given).
    root: the catalog's number, 0 or None for a trailer without /Root.
    binary_comment: the second line of high bytes that marks the file as binary."""
    if not isinstance(objects, dict):
        objects = {num: body for num, body in enumerate(objects, start=1)}
    out = bytearray(_bytes(header) + b"\n")
    if binary_comment:
        out += BINARY_COMMENT
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + _bytes(objects[num]) + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        if num in offsets:
            out += b"%010d 00000 n \n" % offsets[num]
        else:
            out += b"0000000000 %05d f \n" % free_generation
    root_entry = b"/Root %d 0 R " % root if root else b""
    out += b"trailer\n<< /Size %d %s%s>>\nstartxref\n%d\n%%%%EOF\n" % (size, root_entry,
                                                                       _bytes(trailer), xref)
    return bytes(out)

