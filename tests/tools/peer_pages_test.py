#!/usr/bin/env python3
"""The pages of render/peer_pages (vertical writing, masks, inline and unsized streams, very
wide images; made by the make_fixtures.py beside them) as the program writes them (BMP at
150 dpi) against mutool and pdftoppm at exactly the same pixel size: the better PSNR must
reach the value pages.json gives each file.

  peer_pages_test.py PDFRENDER DATA_DIR

Skipped when mutool or pdftoppm is missing.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

DIFF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "image_diff.py")


def diff(a, b):
    out = subprocess.run([sys.executable, DIFF, a, b], capture_output=True, text=True).stdout
    return float(out.split()[0]) if out.strip() else 0.0


def peers(pdf, w, h, work):
    """mutool's and pdftoppm's page at w x h pixels (those that could draw it)."""
    mu, pp = os.path.join(work, "mu.ppm"), os.path.join(work, "pp")
    subprocess.run(["mutool", "draw", "-q", "-F", "pnm", "-c", "rgb", "-w", str(w), "-h", str(h),
                    "-o", mu, pdf, "1"], capture_output=True, timeout=300)
    subprocess.run(["pdftoppm", "-r", "72", "-scale-to-x", str(w), "-scale-to-y", str(h), "-f",
                    "1", "-l", "1", "-singlefile", pdf, pp], capture_output=True, timeout=300)
    return [p for p in (mu, pp + ".ppm") if os.path.exists(p)]


def main():
    for tool in ("mutool", "pdftoppm"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return 0
    pdfrender, data = sys.argv[1], os.path.join(sys.argv[2], "render", "peer_pages")
    failures = 0
    for name, bound in sorted(json.load(open(os.path.join(data, "pages.json"))).items()):
        with tempfile.TemporaryDirectory() as work:
            subprocess.run([pdfrender, "--dpi", "150", "--range", "1",
                            os.path.join(data, name), work], capture_output=True, timeout=600)
            base = os.path.splitext(name)[0]
            ours = os.path.join(work, base + "_Page_1.bmp")
            if not os.path.exists(ours):
                ours = os.path.join(work, base, base + "_Page_1.bmp")
            values = []
            if os.path.exists(ours):
                size = subprocess.run([sys.executable, DIFF, "size", ours], capture_output=True,
                                      text=True).stdout.split()
                w, h = int(size[-2]), int(size[-1])
                values = [diff(ours, ref) for ref in peers(os.path.join(data, name), w, h, work)]
            best = max(values) if values else None
            ok = best is not None and best >= bound
            print("%s: %s: %s (at least %g)" % ("ok" if ok else "FAILED", name,
                                                "no page" if best is None else "%.1f dB" % best,
                                                bound))
            failures += not ok
    print("%d failures" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
