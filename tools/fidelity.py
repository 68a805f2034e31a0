#!/usr/bin/python3
"""fidelity.py: renders pages of a PDF collection with pdfrender (BMP) and scores each against
mutool draw and pdftoppm rendered at exactly the same pixel size, with ghostscript (png16m, text
and graphics antialiasing) scored the same way as the yardstick.

  tools/fidelity.py [--render build/release/tools/pdfrender] [--corpus DIR] [--dpi 150]
                    [--pages first|all|N] [--jobs 3] [--out DIR] [--only SUBSTRING]
                    [--files LIST] [--worst 25]

For every page it writes one JSON line to OUT/pages.jsonl: the PSNR (dB) of our image against
mutool and against pdftoppm, the better of the two, the share (percent) of pixels whose largest
channel difference exceeds 64 against the better peer, and the same three figures for
ghostscript. Pages that use what the renderer leaves out by design (shadings, pattern fills,
Type 3 glyphs, JPX images, transparency effects, non-widget annotations, PostScript calculator
functions) are flagged and summarised apart. It then prints a summary over all pages and over the
pages inside the feature set (also in OUT/summary.json) and the worst pages inside the feature set.

Needs mutool, pdftoppm, pdfimages, pdffonts (poppler-utils), gs (ghostscript), python3-numpy
and python3-pil (deps/fidelity.txt)."""
import argparse
import concurrent.futures
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

from fidelity_features import enlarged, scan_page, transparency_effect
from peer_tools import add_common_options, require

Image.MAX_IMAGE_PIXELS = None

GOOD_DB = 25.0  # a page "matches" a peer at this PSNR or above
FAR = 64  # a pixel is far apart when a channel differs by more than this
TIMEOUT = 180

# Differences that are this program's deliberate choices, not faults: the measure stays as it
# is and these explain the pages it marks down.
KNOWN_DIFFERENCES = {
    "shading": "Smooth shadings (sh, shading patterns) are not drawn: the area stays unpainted.",
    "pattern": "Tiling pattern fills are not drawn; the fill falls back to nothing.",
    "type3": "Type 3 glyphs are not drawn (their procedures are not run).",
    "jpx": "JPX (JPEG 2000) images are passed through undecoded and show as nothing.",
    "cmyk": "CMYK converts through the program's fixed table, not an ICC profile: CMYK pages "
            "differ in tone from the peers (a few dB, rarely far pixels).",
    "refused": "Files damaged beyond the reader's repair (broken xref with no reconstruction) "
               "or encrypted with AES are refused, where the peers repair or decrypt them.",
    "cut-stream": "A content stream is cut at its first syntax error; peers skip the bad "
                  "token and go on, so the rest of such a page is missing.",
    "annotations": "Only widget (form field) annotations are drawn; peers also draw the "
                   "appearances of other annotations (squares, stamps, notes, free text).",
    "transparency": "Soft masks, blend modes and group opacity are not applied; content is "
                    "painted opaque.",
    "form-no-resources": "A form XObject without /Resources runs with no resources (it does not "
                         "borrow the page's), so its fonts and XObjects are not found.",
    "broken-font": "An embedded font program that cannot be opened is drawn with the installed "
                   "fallback font (Arial Unicode MS or its substitute), not a family-matched one.",
    "ps-function": "PostScript calculator functions (type 4) are not evaluated, so Separation "
                   "and DeviceN colours whose tint transform is one come out black.",
    "long-names": "Names and keywords are cut at 127 bytes (the rest starts a new token), so a "
                  "longer resource name is not found.",
    "jpeg-own-size": "A JPEG image is drawn from its own data even when its size disagrees with "
                     "/Width and /Height; peers draw nothing (black) for such an image.",
    "image-smoothing": "Images are scaled with high-quality interpolation, so an image drawn at "
                       "twice its size or more comes out smooth; peers enlarge with the nearest "
                       "pixel (unless /Interpolate), so small images and stencil masks look "
                       "sharper there.",
    "optional-content": "Optional content (layers) is not read: content of a layer that the "
                        "document's default view turns off is drawn all the same.",
    "length-repair": "A stream whose /Length is wrong covers /Length + 5000 bytes of the file; "
                     "peers read on to endstream, so a longer stream is cut short here.",
    "indexed-round": "An Indexed colour value between two entries is rounded to the nearer one "
                     "(6.5 selects entry 7, as the file's own reference row shows); mutool and "
                     "ghostscript truncate it.",
    "xref-numbering": "A cross-reference subsection is read with the numbers it gives; peers "
                      "renumber one that starts at 1 with object 0's free entry, so in such a "
                      "file every object is found one number off here.",
    "cid-unembedded-identity": "A non-embedded CID TrueType font with Identity-H and no "
                               "ToUnicode map carries glyph numbers of a font that is not there; "
                               "the codes are drawn as characters of the installed family, which "
                               "has none of them. No peer draws the real text either (mutool "
                               "draws unrelated glyphs, pdftoppm boxes).",
    "broken-image": "A JPEG image without a usable frame header is skipped as damaged; peers "
                    "paint its declared area (grey or black).",
    "jbig2-refine": "JBIG2 refinement data that the decoding library (jbig2dec, which mutool and "
                    "ghostscript use too) rejects leaves the image out; only pdftoppm's own "
                    "decoder draws these.",
}

# Pages looked at by hand, with the deliberate difference that marks each down.
KNOWN_PAGES = {
    "issue1055r.pdf": ["form-no-resources"],
    "bug1050040.pdf": ["broken-font"],
    "issue6151.pdf": ["long-names"],
    "issue20453.pdf": ["cid-unembedded-identity"],
    "issue18042.pdf": ["broken-image"],
    "xobject-image.pdf": ["jpeg-own-size"],
    "multiple-filters-length-zero.pdf": ["length-repair"],
    "IndexedCS_negative_and_high.pdf": ["indexed-round"],
    "issue7229.pdf": ["xref-numbering"],
}
KNOWN_PAGES.update({name: ["jbig2-refine"] for name in (
    "bitmap-refine-customat-tpgron.pdf", "bitmap-refine-template1.pdf",
    "bitmap-symbol-symhuffrefine-textrefine.pdf", "bitmap-symbol-texthuffrefine.pdf",
    "bitmap-symbol-texthuffrefinecustompos.pdf", "bitmap-symbol-texthuffrefinecustomsize.pdf",
    "bitmap-trailing-7fff-stripped-harder-refine.pdf")})


def load_passwords(corpus):
    path = os.path.join(corpus, "pdf", "passwords.json")
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def load_expectations(corpus):
    out = {}
    try:
        with open(os.path.join(corpus, "expectations.jsonl")) as f:
            for line in f:
                try:
                    e = json.loads(line)
                except ValueError:
                    continue
                name = e.get("file") or e.get("name") or e.get("path")
                if name:
                    out[os.path.basename(name)] = e
    except OSError:
        pass
    return out


def run(cmd, timeout=TIMEOUT):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, "", "timeout"


def read_rgb(path):
    try:
        with Image.open(path) as im:
            return np.asarray(im.convert("RGB"))
    except (OSError, ValueError, SyntaxError):
        return None


def score(a, b):
    """(PSNR in dB, far share in percent) of a against b, or None when their sizes differ."""
    if a is None or b is None or a.shape != b.shape:
        return None
    d = np.abs(a.astype(np.int16) - b.astype(np.int16))
    mse = float(np.mean(d.astype(np.float64) ** 2))
    psnr = 100.0 if mse == 0 else 10.0 * np.log10(255.0 * 255.0 / mse)
    far = float(np.mean(d.max(axis=2) > FAR)) * 100.0
    return round(psnr, 2), round(far, 3)


def is_blank(img):
    """True for an image of one colour only (nothing drawn on the page's background)."""
    return img is not None and bool(np.all(img == img[0, 0]))


def page_features(pdf, page, password):
    """(out-of-scope features, known-difference tags) of page `page`, from mutool trace, info
    and run (fidelity_scan.js), pdffonts and pdfimages. The first set puts a page outside the
    feature set; the second only says which deliberate difference is likely to mark it down."""
    feats, known = set(), set()
    pw = ["-p", password] if password else []
    _, trace, _ = run(["mutool", "trace"] + pw + [pdf, str(page)], timeout=60)
    if "<fill_shade" in trace:
        feats.add("shading")
    if transparency_effect(trace):
        feats.add("transparency")
    scanned = scan_page(pdf, page, password)
    feats |= scanned[0]
    known |= scanned[1]
    # Tiling patterns are expanded into ordinary fills by the trace, so ask for the resources.
    _, info, _ = run(["mutool", "info"] + pw + [pdf, str(page)], timeout=60)
    if re.search(r"^\s*\d+\s+\(\d+ \d+ R\):\s+Tiling", info, re.M):
        feats.add("pattern")
    upw = ["-upw", password] if password else []
    _, out, _ = run(["pdffonts"] + upw + ["-f", str(page), "-l", str(page), pdf], timeout=60)
    for line in out.splitlines()[2:]:
        if re.search(r"\bType 3\b", line):
            feats.add("type3")
    _, out, _ = run(["pdfimages"] + upw + ["-list", "-f", str(page), "-l", str(page), pdf],
                    timeout=60)
    images = 0
    for line in out.splitlines()[2:]:
        cols = line.split()
        images += 1
        if len(cols) > 8 and cols[8] == "jpx":
            feats.add("jpx")
        # The object column is "[inline]" or "N G": count the sizes from the end.
        if len(cols) > 13 and cols[9] == "no" and enlarged(cols[-4], cols[-3]):
            known.add("image-smoothing")
    return sorted(feats), sorted(known), images


def expected_size(exp, page, dpi):
    """The page's pixel size from pdfinfo's crop box and rotation, or None when unknown. The
    program scales the page to 96 screen pixels per inch and that by dpi/72, so 150 dpi gives
    200 pixels per inch of paper."""
    info = (exp or {}).get("page_info") or []
    if page - 1 >= len(info):
        return None
    p = info[page - 1]
    size = p.get("size")
    if not size or len(size) != 2:
        return None
    scale = dpi / 72.0 * 96.0 / 72.0
    w, h = round(float(size[0]) * scale), round(float(size[1]) * scale)
    if int(p.get("rot", 0)) % 180:
        w, h = h, w
    return w, h


def compare_page(args, pdf, page, password, exp, work):
    name = os.path.splitext(os.path.basename(pdf))[0]
    rec = {"file": os.path.basename(pdf), "page": page}
    ours_dir = os.path.join(work, "ours")
    os.makedirs(ours_dir, exist_ok=True)
    cmd = [args.render, "--dpi", str(args.dpi), "--range", str(page)]
    if password:
        cmd += ["--password", password]
    rc, _, err = run(cmd + [pdf, ours_dir])
    bmps = glob.glob(os.path.join(ours_dir, "**", "*_Page_%d.bmp" % page), recursive=True)
    ours = read_rgb(bmps[0]) if bmps else None
    if ours is None:
        rec["status"] = "failed"
        rec["error"] = err.strip().splitlines()[-1] if err.strip() else "rc %d" % rc
    else:
        rec["status"] = "ok"
    apply_features(rec, pdf, password)

    if ours is not None:
        h, w = ours.shape[:2]
    else:
        size = expected_size(exp, page, args.dpi)
        if size is None:
            return rec
        w, h = size
    rec["size"] = [w, h]
    want = expected_size(exp, page, args.dpi)
    if ours is not None and want is not None:
        rec["size_ok"] = abs(want[0] - w) <= 2 and abs(want[1] - h) <= 2
        if not rec["size_ok"]:
            rec["expected_size"] = list(want)

    pw_mu = ["-p", password] if password else []
    pw_pp = ["-upw", password] if password else []
    pw_gs = ["-sPDFPassword=" + password] if password else []
    mu = os.path.join(work, "mu.ppm")
    run(["mutool", "draw", "-q", "-F", "pnm", "-c", "rgb", "-w", str(w), "-h", str(h), "-f",
         "-o", mu] + pw_mu + [pdf, str(page)])
    pp = os.path.join(work, "pp")
    run(["pdftoppm", "-r", "72", "-scale-to-x", str(w), "-scale-to-y", str(h), "-f", str(page),
         "-l", str(page), "-singlefile"] + pw_pp + [pdf, pp])
    gs = os.path.join(work, "gs.png")
    run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m", "-dTextAlphaBits=4",
         "-dGraphicsAlphaBits=4", "-g%dx%d" % (w, h), "-dPDFFitPage", "-dFirstPage=%d" % page,
         "-dLastPage=%d" % page, "-o", gs] + pw_gs + [pdf])
    peers = {"mutool": read_rgb(mu), "pdftoppm": read_rgb(pp + ".ppm")}
    yard = read_rgb(gs)
    rec["peer_blank"] = any(is_blank(p) for p in peers.values() if p is not None)

    def best_of(img, prefix):
        best = None
        for peer, ref in peers.items():
            s = score(img, ref)
            if s is None:
                continue
            rec["%s_%s_psnr" % (prefix, peer)] = s[0]
            if best is None or s[0] > best[0]:
                best = (s[0], s[1], peer)
        if best:
            rec[prefix + "_psnr"], rec[prefix + "_far"], rec[prefix + "_peer"] = best

    if ours is not None:
        rec["blank"] = is_blank(ours)
        best_of(ours, "ours")
    if yard is not None:
        best_of(yard, "gs")
    for f in glob.glob(os.path.join(work, "*")):
        if os.path.isdir(f):
            shutil.rmtree(f, ignore_errors=True)
        else:
            os.remove(f)
    return rec


def page_count(exp):
    try:
        return int(exp.get("pages") or 1)
    except (TypeError, ValueError):
        return 1


def summarise(recs, worst_n):
    def share(rs, key):
        n = sum(1 for r in rs if r.get(key, 0) >= GOOD_DB)
        return n, len(rs)

    inside = [r for r in recs if not r.get("features")]
    outside = [r for r in recs if r.get("features")]
    comparable = [r for r in inside if "gs_psnr" in r or "ours_psnr" in r]
    s = {"pages": len(recs), "inside": len(inside), "outside": len(outside)}
    everything = [r for r in recs if "gs_psnr" in r or "ours_psnr" in r]
    # Files the reader refuses (damaged beyond its repair, AES) count against the program in
    # the lines above; this one shows the pages it did render.
    rendered = [r for r in comparable if r.get("status") == "ok"]
    for label, rs in (("all", everything), ("inside", comparable), ("outside", outside),
                      ("rendered", rendered)):
        o, n = share(rs, "ours_psnr")
        g, _ = share(rs, "gs_psnr")
        s[label + "_ours_within_25dB"] = [o, n]
        s[label + "_gs_within_25dB"] = [g, n]
        ours = sorted(r["ours_psnr"] for r in rs if "ours_psnr" in r)
        gs = sorted(r["gs_psnr"] for r in rs if "gs_psnr" in r)
        s[label + "_ours_median_dB"] = ours[len(ours) // 2] if ours else None
        s[label + "_gs_median_dB"] = gs[len(gs) // 2] if gs else None

    def where(r):  # a file's name, with the page when it is not the first
        return r["file"] if r["page"] == 1 else "%s:p%d" % (r["file"], r["page"])

    s["failed"] = [where(r) for r in recs if r.get("status") == "failed"]
    s["blank_where_peers_draw"] = [
        where(r) for r in recs if r.get("blank") and not r.get("peer_blank")]
    s["wrong_size"] = [where(r) for r in recs if r.get("size_ok") is False]
    s["features"] = {}
    for r in outside:
        for f in r["features"]:
            s["features"][f] = s["features"].get(f, 0) + 1
    ranked = sorted((r for r in inside if "ours_psnr" in r), key=lambda r: r["ours_psnr"])
    s["worst"] = [{"file": r["file"], "page": r["page"], "psnr": r["ours_psnr"],
                   "far": r["ours_far"], "gs": r.get("gs_psnr"), "known": r.get("known", [])}
                  for r in ranked[:worst_n]]
    below = [r for r in comparable if r.get("ours_psnr", 0) < GOOD_DB]
    s["below_25dB_by_known_difference"] = by_cause(below)
    # The pages that make up the distance to ghostscript: it is within 25 dB, the program not.
    s["gap_to_gs"] = [where(r) for r in below if r.get("gs_psnr", 0) >= GOOD_DB]
    s["gap_to_gs_by_known_difference"] = by_cause(
        [r for r in below if r.get("gs_psnr", 0) >= GOOD_DB])
    return s


def by_cause(recs):
    """Page counts by likely cause (a page with two causes counts under both)."""
    counts = {}
    for r in recs:
        hint = "unexplained, with images" if r.get("images") else "unexplained, no images"
        for k in r.get("known") or [hint]:
            counts[k] = counts.get(k, 0) + 1
    return counts


def print_summary(s):
    def pct(pair):
        n, d = pair
        return "%d/%d (%.1f%%)" % (n, d, 100.0 * n / d if d else 0.0)

    print("pages: %d (inside the feature set %d, outside %d)" % (s["pages"], s["inside"],
                                                               s["outside"]))
    for label, caption in (("all", "all pages"), ("inside", "inside the feature set"),
                           ("outside", "outside it"), ("rendered", "inside, files opened")):
        print("%-22s within %g dB of the better peer: ours %s, ghostscript %s; median ours %s "
              "dB, gs %s dB" % (caption, GOOD_DB, pct(s[label + "_ours_within_25dB"]),
                            pct(s[label + "_gs_within_25dB"]), s[label + "_ours_median_dB"],
                            s[label + "_gs_median_dB"]))
    print("outside by feature: %s" % ", ".join("%s %d" % kv for kv in sorted(s["features"].items())))
    print("failed to render (%d): %s" % (len(s["failed"]), " ".join(s["failed"])))
    print("blank where the peers draw (%d): %s" % (len(s["blank_where_peers_draw"]),
                                                   " ".join(s["blank_where_peers_draw"])))
    print("wrong size or orientation (%d): %s" % (len(s["wrong_size"]), " ".join(s["wrong_size"])))
    print("inside pages below %g dB by likely cause: %s" % (GOOD_DB, ", ".join(
        "%s %d" % kv for kv in sorted(s["below_25dB_by_known_difference"].items()))))
    print("inside pages where ghostscript is within %g dB and the program not (%d), by likely "
          "cause: %s" % (GOOD_DB, len(s["gap_to_gs"]), ", ".join(
              "%s %d" % kv for kv in sorted(s["gap_to_gs_by_known_difference"].items()))))
    print("worst pages inside the feature set (PSNR, far %, ghostscript's PSNR, known cause):")
    for w in s["worst"]:
        print("  %6.2f dB %6.2f%%  gs %6s  %s p%d  %s" % (w["psnr"], w["far"], w["gs"], w["file"],
                                                        w["page"], ",".join(w["known"])))
    print("known differences:")
    for key, text in KNOWN_DIFFERENCES.items():
        print("  %-12s %s" % (key, text))


def apply_features(rec, pdf, password):
    """Sets a page record's out-of-scope features, likely causes and image count."""
    rec["features"], known, rec["images"] = page_features(pdf, rec["page"], password)
    known += KNOWN_PAGES.get(rec["file"], [])
    if rec.get("status") == "failed":  # the reader refused the file (its message is kept)
        known.append("refused")
    rec.pop("known", None)
    if known:
        rec["known"] = sorted(set(known))


def resummarise(args):
    with open(args.summarise) as f:
        recs = [json.loads(line) for line in f if line.strip()]
    if args.pages == "first":
        recs = [r for r in recs if r["page"] == 1]
    os.makedirs(args.out, exist_ok=True)
    if args.rescan:
        passwords = load_passwords(args.corpus)
        expectations = load_expectations(args.corpus)

        def one(rec):
            password = passwords.get(rec["file"]) or expectations.get(rec["file"], {}).get(
                "password")
            apply_features(rec, os.path.join(args.corpus, "pdf", rec["file"]), password)

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            list(pool.map(one, recs))
        with open(os.path.join(args.out, "pages.jsonl"), "w") as f:
            for rec in recs:
                f.write(json.dumps(rec) + "\n")
    s = summarise(recs, args.worst)
    s["known_differences"] = KNOWN_DIFFERENCES
    with open(os.path.join(args.out, "summary.json"), "w") as f:
        json.dump(s, f, indent=1)
    print_summary(s)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_common_options(ap)
    ap.add_argument("--pages", default="first",
                    help="first, all, or N for the first N pages of every file")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--out", default="fidelity-out")
    ap.add_argument("--only", default="", help="only files whose name contains this")
    ap.add_argument("--files", help="a text file naming the PDF files to run, one a line")
    ap.add_argument("--worst", type=int, default=25)
    ap.add_argument("--summarise", metavar="PAGES_JSONL",
                    help="only summarise the pages of an earlier run (with --pages first: "
                         "its first pages)")
    ap.add_argument("--rescan", action="store_true",
                    help="with --summarise: find each page's features and likely causes again "
                         "(without rendering) and write the pages to OUT/pages.jsonl")
    args = ap.parse_args()
    if args.summarise:
        resummarise(args)
        return
    require("fidelity.py", ("mutool", "pdftoppm", "pdffonts", "pdfimages", "gs"), args.render)
    pdfs = sorted(glob.glob(os.path.join(args.corpus, "pdf", "*.pdf")))
    pdfs = [p for p in pdfs if args.only in os.path.basename(p)]
    if args.files:
        with open(args.files) as f:
            wanted = {os.path.basename(line.strip()) for line in f if line.strip()}
        pdfs = [p for p in pdfs if os.path.basename(p) in wanted]
    if args.pages not in ("first", "all") and not args.pages.isdigit():
        sys.exit("fidelity.py: --pages takes first, all or a number")
    if not pdfs:
        sys.exit("fidelity.py: no PDF files under %s/pdf" % args.corpus)
    passwords = load_passwords(args.corpus)
    expectations = load_expectations(args.corpus)
    jobs = []
    for pdf in pdfs:
        base = os.path.basename(pdf)
        exp = expectations.get(base, {})
        last = 1 if args.pages == "first" else page_count(exp)
        if args.pages.isdigit():
            last = min(last, int(args.pages))
        for page in range(1, last + 1):
            jobs.append((pdf, page, passwords.get(base) or exp.get("password"), exp))

    os.makedirs(args.out, exist_ok=True)
    recs = []
    with tempfile.TemporaryDirectory(prefix="fidelity-") as tmp, \
            open(os.path.join(args.out, "pages.jsonl"), "w") as lines:
        def one(i):
            pdf, page, password, exp = jobs[i]
            work = os.path.join(tmp, str(i))
            os.makedirs(work)
            try:
                return compare_page(args, pdf, page, password, exp, work)
            finally:
                shutil.rmtree(work, ignore_errors=True)

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for rec in pool.map(one, range(len(jobs))):
                recs.append(rec)
                lines.write(json.dumps(rec) + "\n")
                lines.flush()
    s = summarise(recs, args.worst)
    s["known_differences"] = KNOWN_DIFFERENCES
    with open(os.path.join(args.out, "summary.json"), "w") as f:
        json.dump(s, f, indent=1)
    print_summary(s)


if __name__ == "__main__":
    main()
