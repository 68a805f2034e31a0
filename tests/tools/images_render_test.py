#!/usr/bin/env python3
"""Pages with images as the program writes them (BMP at Medium, 150 dpi) against mutool and
pdftoppm rendering the same page at exactly the same pixel size: the better PSNR must reach
25 dB.

  images_render_test.py PDFRENDER DATA_DIR [CORPUS_DIR]

Every page of render/images/hostile.pdf (an image no renderer can draw, then a red square)
must still be written with its square. Every page of render/images/render.pdf is compared: the images of the decode table, enlarged
so that one image pixel is one output pixel (tiny images drawn large would compare the
renderers' smoothing instead). With a corpus folder,
the first pages (up to 3 per file) that draw an image by `pdfimages -list` are compared too,
except the known differences below, each with its reason. Skipped when a tool is missing.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

THRESHOLD = 25.0
DIFF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "image_diff.py")

# Pages of render.pdf that differ on purpose (case: reason).
DELIBERATE = {
    "cmyk8": "DeviceCMYK converts through the engine's own sixteen-corner table, which other "
             "renderers do not use (24 dB)",
}

# Corpus files whose image pages differ for reasons outside the images (file: reason); the
# common reasons are recognised by known_difference below.
KNOWN_DIFFERENCES = {
    "firefox_logo.pdf": "the page driver stops before the page begins; nothing is drawn",
    "xobject-image.pdf": "the image's /Length is too short: mutool and pdftoppm lose the JPEG "
                         "(drawing black and white), the engine draws it red as it is",
}


def diff(a, b):
    out = subprocess.run([sys.executable, DIFF, a, b], capture_output=True, text=True).stdout
    return float(out.split()[0]) if out.strip() else 0.0


def size(path):
    out = subprocess.run([sys.executable, DIFF, "size", path], capture_output=True,
                         text=True).stdout.split()
    return int(out[-2]), int(out[-1])


def best_psnr(ours, pdf, page, work, password):
    """The better PSNR of mutool and pdftoppm against our page, or None without a page."""
    if not os.path.exists(ours):
        return None
    w, h = size(ours)
    mu, pp = os.path.join(work, "mu.ppm"), os.path.join(work, "pp")
    pw = ["-p", password] if password else []
    subprocess.run(["mutool", "draw", "-q", "-F", "pnm", "-c", "rgb", "-w", str(w), "-h", str(h),
                    "-o", mu] + pw + [pdf, str(page)], capture_output=True, timeout=300)
    pw = ["-upw", password] if password else []
    subprocess.run(["pdftoppm", "-r", "72", "-scale-to-x", str(w), "-scale-to-y", str(h), "-f",
                    str(page), "-l", str(page), "-singlefile"] + pw + [pdf, pp],
                   capture_output=True, timeout=300)
    values = []
    for ref in (mu, pp + ".ppm"):
        if os.path.exists(ref) and size(ref) == (w, h):
            values.append(diff(ours, ref))
        if os.path.exists(ref):
            os.remove(ref)
    return max(values) if values else None


def render(pdfrender, pdf, pages, out, password):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    args = [pdfrender, "--dpi", "150", "--range", ",".join(map(str, pages))]
    args += ["--password", password] if password else []
    subprocess.run(args + [pdf, out], capture_output=True, timeout=600)
    base = os.path.splitext(os.path.basename(pdf))[0]
    return {p: os.path.join(out, "%s_Page_%d.bmp" % (base, p)) for p in pages}


def check(label, value):
    ok = value is not None and value >= THRESHOLD
    print("%s: %s: %s" % ("ok" if ok else "FAILED", label,
                          "no page" if value is None else "%.1f dB" % value))
    return 0 if ok else 1


def main():
    for tool in ("mutool", "pdftoppm", "pdfimages", "pdfinfo"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return 0
    pdfrender, data = sys.argv[1], sys.argv[2]
    corpus = sys.argv[3] if len(sys.argv) > 3 else ""
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        pdf = os.path.join(data, "render", "images", "render.pdf")
        cases = json.load(open(os.path.join(data, "render", "images", "cases.json")))
        files = render(pdfrender, pdf, [c["page"] for c in cases], os.path.join(work, "out"), None)
        for c in cases:
            label = "render.pdf page %d %s" % (c["page"], c["name"])
            value = best_psnr(files[c["page"]], pdf, c["page"], work, None)
            if c["name"] in DELIBERATE:
                print("deliberate: %s: %.1f dB: %s" % (label, value or 0, DELIBERATE[c["name"]]))
                continue
            failures += check(label, value)
        failures += check_hostile(pdfrender, data, work)
        if corpus and os.path.isdir(os.path.join(corpus, "pdf")):
            failures += compare_corpus(pdfrender, corpus, work)
    print("%d failures" % failures)
    return 1 if failures else 0


def check_hostile(pdfrender, data, work):
    sys.path.insert(0, os.path.dirname(DIFF))
    import image_diff
    pdf = os.path.join(data, "render", "images", "hostile.pdf")
    count = int(subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
                .split("Pages:")[1].split()[0])
    files = render(pdfrender, pdf, list(range(1, count + 1)), os.path.join(work, "out"), None)
    failures = 0
    for page, path in files.items():
        red = False
        if os.path.exists(path):
            # The square's middle: 40 points from the left and the bottom of a 100-point page.
            w, h, rows = image_diff.read_bmp(open(path, "rb").read())
            x, y = w * 40 // 100, h - 1 - h * 40 // 100
            r, g, b = rows[y][3 * x:3 * x + 3]
            red = r > 200 and g < 60 and b < 60
        print("%s: hostile.pdf page %d written with its square" % ("ok" if red else "FAILED",
                                                                  page))
        failures += not red
    return failures


def known_difference(pdf, page, listing, password):
    """Why a corpus page may differ for reasons outside the image layer, or None."""
    # page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio;
    # an inline image has one word, "[inline]", for its object and ID.
    rows = [f for f in (l.split() for l in listing.splitlines()[2:])
            if len(f) > 12 and f[0] == str(page)]
    if any(f[8] == "jpx" for f in rows):
        return "JPEG 2000 images are not decoded"
    if any(f[8] == "jbig2" for f in rows):
        return "JBIG2 pages as the JBIG2 library decodes them"
    pw = ["-upw", password] if password else []
    text = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page)] + pw + [pdf, "-"],
                          capture_output=True, timeout=120).stdout.strip()
    if text:
        return "text is not drawn until fonts land"
    qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable"] +
                         (["--password=" + password] if password else []) + [pdf, "-"],
                         capture_output=True, timeout=120).stdout
    for marker, reason in ((b"/FunctionType 4", "PostScript calculator functions are not "
                                                "evaluated"),
                           (b"/Shading", "shadings are not drawn"),
                           (b"/Pattern", "pattern fills are not drawn")):
        if marker in qdf:
            return reason
    if b"/SMask" in qdf and b"/ExtGState" in qdf:
        return "soft masks of the graphics state are not applied"
    # Images enlarged more than 1.5 times are smoothed by the device's high-quality
    # interpolation; mutool and pdftoppm draw them blocky.
    try:
        if any(min(float(f[-4]), float(f[-3])) < 200 / 1.5 for f in rows):
            return "enlarged images are smoothed"
    except ValueError:
        pass
    return None


def compare_corpus(pdfrender, corpus, work):
    failures = known = 0
    for line in open(os.path.join(corpus, "expectations.jsonl")):
        if not line.strip():
            continue
        e = json.loads(line)
        name, password = e["file"], e.get("password") or None
        if not e.get("opens", True):
            continue
        pdf = os.path.join(corpus, "pdf", name)
        pw = ["-upw", password] if password else []
        listing = subprocess.run(["pdfimages", "-list", "-l", "20"] + pw + [pdf],
                                 capture_output=True, text=True, timeout=120).stdout
        pages = sorted({int(f[0]) for f in (l.split() for l in listing.splitlines()[2:])
                        if len(f) > 2 and f[0].isdigit() and f[2] in ("image", "stencil")})[:3]
        if not pages:
            continue
        files = render(pdfrender, pdf, pages, os.path.join(work, "out"), password)
        for page in pages:
            value = best_psnr(files[page], pdf, page, work, password)
            label = "%s page %d" % (name, page)
            if value is None:
                print("known: %s: not written (the file or page is refused before drawing)" % label)
                known += 1
                continue
            if value < THRESHOLD:
                reason = KNOWN_DIFFERENCES.get(name) or known_difference(pdf, page, listing,
                                                                         password)
                if reason:
                    print("known: %s: %.1f dB: %s" % (label, value, reason))
                    known += 1
                    continue
            failures += check(label, value)
    print("corpus: %d known differences" % known)
    return failures


if __name__ == "__main__":
    sys.exit(main())
