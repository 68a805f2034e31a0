#!/usr/bin/python3
"""Text pages of the shared corpus against mutool: the distribution of PSNR, and every page
below 20 dB.

usage: text_corpus_report.py PDFRENDER CORPUS_DIR WORK_DIR [MAX_PAGES_PER_FILE]

A text page here is one of the first MAX_PAGES_PER_FILE (default 2) pages of a file that shows
text (pdftotext finds some), uses no Type 3 or CID-keyed font and draws no image (pdffonts and
pdfimages, poppler's, decide), so what differs is mostly text. Each page is written by PDFRENDER
as a 72 dpi BMP and compared with mutool at the same pixel size through
tests/tools/image_diff.py. Files that need a password or that mutool cannot open are left out.
Prints one line per page and a summary; exits 0 (a report, not a test).
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DIFF = os.path.join(HERE, "..", "tests", "tools", "image_diff.py")


def run(args, timeout=120):
    try:
        return subprocess.run(args, capture_output=True, timeout=timeout, text=True,
                              errors="replace")
    except subprocess.TimeoutExpired:
        return None


def text_pages(pdf, pages, limit):
    chosen = []
    for page in range(1, min(pages, limit) + 1):
        span = ["-f", str(page), "-l", str(page)]
        fonts = run(["pdffonts"] + span + [pdf])
        if not fonts or fonts.returncode != 0:
            return chosen
        rows = fonts.stdout.splitlines()[2:]
        if not rows or any(re.search(r"Type 3|CID", r) for r in rows):
            continue
        images = run(["pdfimages", "-list"] + span + [pdf])
        if not images or len(images.stdout.splitlines()) > 2:
            continue
        text = run(["pdftotext"] + span + [pdf, "-"])
        if text and text.stdout.strip():
            chosen.append(page)
    return chosen


def compare(render, pdf, page, work):
    name = os.path.splitext(os.path.basename(pdf))[0]
    out = os.path.join(work, "%s_%d" % (name, page))
    os.makedirs(out, exist_ok=True)
    r = run([render, "--dpi", "72", "--range", str(page), pdf, out], timeout=300)
    if not r or r.returncode != 0:
        return page, None, "pdfrender failed: " + (r.stderr.strip()[:80] if r else "timeout")
    bmp = None
    for root, _, files in os.walk(out):
        for f in files:
            if f.endswith(".bmp"):
                bmp = os.path.join(root, f)
    if not bmp:
        return page, None, "no page written"
    size = run(["python3", DIFF, "size", bmp]).stdout.split()
    ref = os.path.join(out, "mu.ppm")
    run(["mutool", "draw", "-q", "-F", "pnm", "-c", "rgb", "-w", size[0], "-h", size[1], "-f",
         "-o", ref, pdf, str(page)])
    if not os.path.exists(ref):
        return page, None, "mutool failed"
    d = run(["python3", DIFF, bmp, ref])
    fields = d.stdout.split() if d else []
    for f in os.listdir(out):
        os.remove(os.path.join(out, f)) if os.path.isfile(os.path.join(out, f)) else None
    return page, (float(fields[0]), float(fields[1])) if len(fields) >= 2 else None, ""


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    render, corpus, work = argv[1], argv[2], argv[3]
    limit = int(argv[4]) if len(argv) > 4 else 2
    expectations = {}
    with open(os.path.join(corpus, "expectations.jsonl")) as f:
        for line in f:
            e = json.loads(line)
            expectations[e.get("file", e.get("name", ""))] = e
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for file, e in sorted(expectations.items()):
            pdf = os.path.join(corpus, "pdf", os.path.basename(file))
            if not e.get("opens") or e.get("password") or not os.path.exists(pdf):
                continue
            for page in text_pages(pdf, e.get("pages") or 0, limit):
                jobs.append((pdf, pool.submit(compare, render, pdf, page, work)))
        results = []
        for pdf, job in jobs:
            page, value, note = job.result()
            results.append((os.path.basename(pdf), page, value, note))
            print("%s p%d: %s %s" % (os.path.basename(pdf), page,
                                     "%.2f dB %.2f%% far" % value if value else "-", note),
                  flush=True)
    values = sorted(v[0] for _, _, v, _ in results if v)
    if values:
        def pct(p):
            return values[min(len(values) - 1, int(p * len(values)))]
        print("pages %d compared, %d failed; PSNR min %.2f p10 %.2f median %.2f p90 %.2f max %.2f" %
              (len(values), len(results) - len(values), values[0], pct(0.1), pct(0.5), pct(0.9),
               values[-1]))
        for band in ((0, 15), (15, 20), (20, 25), (25, 30), (30, 101)):
            print("  %d-%d dB: %d" % (band[0], band[1],
                                     sum(1 for v in values if band[0] <= v < band[1])))
        print("below 20 dB:")
        for name, page, v, _ in results:
            if v and v[0] < 20:
                print("  %s p%d %.2f dB" % (name, page, v[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
