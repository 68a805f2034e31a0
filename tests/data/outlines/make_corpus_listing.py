#!/usr/bin/env python3
"""What qpdf lists of the outline of every file of the shared corpus that has one
(corpus_outlines.tsv: file name, password, number of items and the MD5 of the listing in the
pdfprobe --outline format), for the corpus test. Files qpdf cannot read, or whose outline it
refuses, are left out. Titles lose their NUL characters, as the engine reads them.
Run from this folder: python3 make_corpus_listing.py [CORPUS]"""
import hashlib
import json
import os
import subprocess
import sys


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else "../../../../shared/corpus"
    passwords = {}
    with open(os.path.join(corpus, "expectations.jsonl")) as f:
        for line in f:
            if line.strip():
                e = json.loads(line)
                passwords[e["file"]] = e.get("password") or ""
    rows = []
    for name in sorted(os.listdir(os.path.join(corpus, "pdf"))):
        password = passwords.get(name, "")
        args = ["qpdf", "--json=2", "--json-key=outlines"]
        args += ["--password=" + password] if password else []
        out = subprocess.run(args + [os.path.join(corpus, "pdf", name)], capture_output=True)
        try:
            outlines = json.loads(out.stdout.decode("utf-8"))["outlines"]
        except (ValueError, KeyError):
            continue
        lines = []

        def walk(items, depth):
            for item in items:
                title = item["title"].replace("\0", "")
                lines.append("%s%s\t%d\n" % ("  " * depth, title, item.get("destpageposfrom1") or 0))
                walk(item.get("kids", []), depth + 1)

        walk(outlines, 0)
        if lines:
            digest = hashlib.md5("".join(lines).encode("utf-8")).hexdigest()
            rows.append("%s\t%s\t%d\t%s\n" % (name, password, len(lines), digest))
    with open("corpus_outlines.tsv", "w") as f:
        f.writelines(rows)


if __name__ == "__main__":
    main()
