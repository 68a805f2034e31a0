#!/usr/bin/python3
"""output_digest.py: digests of everything the program writes for a fixed set of files, to show
that a change leaves the output byte for byte as it was.

  tools/output_digest.py [--render build/release/tools/pdfrender] [--probe .../pdfprobe]
                         [--corpus DIR] [--files 60] [--pages 2] [--bands | --no-large-bands]
                         [--keep DIR] OUT.json
  tools/output_digest.py --compare BEFORE.json AFTER.json [--bound 2 BEFORE_DIR AFTER_DIR]

Each file goes through pdfrender in all five formats at 72 and 150 dpi, and `pdfprobe --trace 1`
for its first page; the SHA-256 of every file written and of the trace's text are kept, and
with --keep the files themselves.
--compare lists what differs and exits 1 when anything does; with --bound, BMP and TIFF pages
whose bytes differ count as the same when no channel of any pixel is more than that many levels
apart (pages played in bands against pages played whole), read from the kept files.

Files: tracemonkey.pdf (every page) and every k-th file of the corpus that opens without a
password (the first --pages pages), --files of them in all."""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

from peer_tools import add_common_options

FORMATS = ["bmp", "jpeg", "emf", "tiff", "multitiff"]
DPIS = [72, 150]


def sha(data):
    return hashlib.sha256(data).hexdigest()


def choose(corpus, count):
    rows = []
    with open(os.path.join(corpus, "expectations.jsonl")) as f:
        for line in f:
            row = json.loads(line)
            if row.get("opens") and row.get("encryption") == "none" and row.get("pages", 0) > 0:
                rows.append(row["file"] if "file" in row else row.get("name"))
    rows = sorted(r for r in rows if r)
    step = max(1, len(rows) // max(1, count - 1))
    picked = rows[::step][: count - 1]
    if "tracemonkey.pdf" in rows and "tracemonkey.pdf" not in picked:
        picked.append("tracemonkey.pdf")
    return picked


def digest_file(args, pdf, name):
    out = {}
    pages = [] if name == "tracemonkey.pdf" else ["--first", str(args.pages)]
    if args.bands:
        pages.append("--bands")
    if args.no_large_bands:
        pages.append("--no-large-bands")
    for dpi in DPIS:
        for fmt in FORMATS:
            with tempfile.TemporaryDirectory() as d:
                try:
                    p = subprocess.run([args.render, "--format", fmt, "--dpi", str(dpi)] + pages +
                                       [pdf, d], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, timeout=120)
                    status = "exit %d %s" % (p.returncode, sha(p.stderr)[:12] if p.returncode else "")
                except subprocess.TimeoutExpired:
                    status = "timeout"
                files = {}
                for root, _, names in os.walk(d):
                    for n in names:
                        path = os.path.join(root, n)
                        with open(path, "rb") as f:
                            files[os.path.relpath(path, d)] = sha(f.read())
                out["%s@%d" % (fmt, dpi)] = {"status": status.strip(), "files": files}
                if args.keep:
                    shutil.copytree(d, os.path.join(args.keep, name, "%s@%d" % (fmt, dpi)),
                                    dirs_exist_ok=True)
    try:
        p = subprocess.run([args.probe, "--trace", "1", pdf], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=120)
        out["trace"] = sha(p.stdout) + " exit %d" % p.returncode
    except subprocess.TimeoutExpired:
        out["trace"] = "timeout"
    return out


def largest_difference(path_a, path_b):
    """The largest difference of any channel of any pixel of any page of two image files."""
    import numpy
    from PIL import Image, ImageSequence
    with Image.open(path_a) as a, Image.open(path_b) as b:
        pages_a = [numpy.asarray(p.convert("RGBA"), dtype=numpy.int16)
                   for p in ImageSequence.Iterator(a)]
        pages_b = [numpy.asarray(p.convert("RGBA"), dtype=numpy.int16)
                   for p in ImageSequence.Iterator(b)]
    if len(pages_a) != len(pages_b) or any(x.shape != y.shape for x, y in zip(pages_a, pages_b)):
        return 256
    return max((int(numpy.abs(x - y).max()) for x, y in zip(pages_a, pages_b)), default=0)


def compare(before_path, after_path, bound=None):
    """`bound`: (levels, kept folder before, kept folder after), or None."""
    with open(before_path) as f:
        before = json.load(f)
    with open(after_path) as f:
        after = json.load(f)
    differ = within = 0
    for name in sorted(set(before) | set(after)):
        b, a = before.get(name), after.get(name)
        if b == a:
            continue
        for key in sorted(set(b or {}) | set(a or {})):
            vb, va = (b or {}).get(key), (a or {}).get(key)
            if vb == va:
                continue
            fmt = key.split("@")[0]
            if (bound and isinstance(vb, dict) and isinstance(va, dict) and
                    vb["status"] == va["status"] and set(vb["files"]) == set(va["files"]) and
                    fmt in ("bmp", "tiff", "multitiff")):
                worst = max(largest_difference(os.path.join(bound[1], name, key, f),
                                               os.path.join(bound[2], name, key, f))
                            for f in vb["files"] if vb["files"][f] != va["files"][f])
                if worst <= bound[0]:
                    within += 1
                    continue
                print("%s %s differs by %d levels" % (name, key, worst))
                differ += 1
                continue
            differ += 1
            print("%s %s differs" % (name, key))
    print("%d of %d files identical" % (sum(before.get(n) == after.get(n) for n in before),
                                         len(before)))
    if bound:
        print("%d outputs within %d levels" % (within, bound[0]))
    return 1 if differ else 0


def main():
    parser = argparse.ArgumentParser()
    add_common_options(parser)
    parser.add_argument("--probe", default=None)
    parser.add_argument("--files", type=int, default=60)
    parser.add_argument("--pages", type=int, default=2)
    parser.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"))
    parser.add_argument("--bound", nargs=3, metavar=("LEVELS", "BEFORE_DIR", "AFTER_DIR"),
                        help="with --compare: BMP and TIFF pages this close count as the same")
    parser.add_argument("--keep", help="a folder to keep the written files in")
    parser.add_argument("--bands", action="store_true", help="pages played in bands")
    parser.add_argument("--no-large-bands", action="store_true", help="pages played whole")
    parser.add_argument("out", nargs="?")
    args = parser.parse_args()
    if args.compare:
        bound = (int(args.bound[0]), args.bound[1], args.bound[2]) if args.bound else None
        sys.exit(compare(*args.compare, bound))
    if not args.out:
        parser.error("name the output file")
    if args.probe is None:
        args.probe = os.path.join(os.path.dirname(args.render), "pdfprobe")
    result = {}
    for name in choose(args.corpus, args.files):
        result[name] = digest_file(args, os.path.join(args.corpus, "pdf", name), name)
        print(name, file=sys.stderr)
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
