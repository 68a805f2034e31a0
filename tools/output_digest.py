#!/usr/bin/python3
"""output_digest.py: digests of everything the program writes for a fixed set of files, to show
that a change leaves the output byte for byte as it was.

  tools/output_digest.py [--render build/release/tools/pdfrender] [--probe .../pdfprobe]
                         [--corpus DIR] [--files 60] [--pages 2] [--bands] OUT.json
  tools/output_digest.py --compare BEFORE.json AFTER.json

Files: tracemonkey.pdf (every page) and every k-th file of the corpus that opens without a
password (the first --pages pages), --files of them in all. Each goes through pdfrender in all
five formats at 72 and 150 dpi, and `pdfprobe --trace 1` for its first page; the SHA-256 of
every file written and of the trace's text are kept. --compare lists what differs and exits 1
when anything does."""
import argparse
import hashlib
import json
import os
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
    try:
        p = subprocess.run([args.probe, "--trace", "1", pdf], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=120)
        out["trace"] = sha(p.stdout) + " exit %d" % p.returncode
    except subprocess.TimeoutExpired:
        out["trace"] = "timeout"
    return out


def compare(before_path, after_path):
    with open(before_path) as f:
        before = json.load(f)
    with open(after_path) as f:
        after = json.load(f)
    differ = 0
    for name in sorted(set(before) | set(after)):
        b, a = before.get(name), after.get(name)
        if b == a:
            continue
        for key in sorted(set(b or {}) | set(a or {})):
            if (b or {}).get(key) != (a or {}).get(key):
                differ += 1
                print("%s %s differs" % (name, key))
    print("%d of %d files identical" % (sum(before.get(n) == after.get(n) for n in before),
                                         len(before)))
    return 1 if differ else 0


def main():
    parser = argparse.ArgumentParser()
    add_common_options(parser)
    parser.add_argument("--probe", default=None)
    parser.add_argument("--files", type=int, default=60)
    parser.add_argument("--pages", type=int, default=2)
    parser.add_argument("--compare", nargs=2, metavar=("BEFORE", "AFTER"))
    parser.add_argument("--bands", action="store_true",
                        help="pages played in bands (the digests must equal those without)")
    parser.add_argument("out", nargs="?")
    args = parser.parse_args()
    if args.compare:
        sys.exit(compare(*args.compare))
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
