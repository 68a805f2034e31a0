"""What tools/fidelity.py learns about a page from independent tools, apart from rendering:
transparency effects in mutool's trace, and what fidelity_scan.js (run by mutool) finds in the
page's annotations, resources and layers. Kept free of numpy so that its test runs anywhere."""
import os
import re
import subprocess

SCAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fidelity_scan.js")


def transparency_effect(trace):
    """True when mutool's trace of a page shows transparency that changes what is painted: a
    soft mask, a blend mode other than Normal, a knockout group or a group with opacity. Plain
    isolated groups (a page's or form's /Group with nothing else) paint as if opaque."""
    if "<clip_mask" in trace:
        return True
    for group in re.findall(r"<group\b[^>]*>", trace):
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', group))
        if attrs.get("blendmode", "Normal") != "Normal" or attrs.get("knockout") == "1":
            return True
        try:
            if float(attrs.get("alpha", "1")) < 1.0:
                return True
        except ValueError:
            pass
    return False


def enlarged(x_ppi, y_ppi):
    """True when pdfimages' pixels per inch show an image drawn at least twice its size at the
    200 pixels per inch the pages are compared at."""
    try:
        return min(float(x_ppi), float(y_ppi)) <= 100.0
    except ValueError:
        return False


def scan_page(pdf, page, password, timeout=60):
    """(out-of-scope features, known-difference tags) that fidelity_scan.js finds on a page:
    non-widget annotations the peers draw and PostScript calculator functions put a page
    outside the feature set; layers turned off by default only explain a difference."""
    feats, known = set(), set()
    cmd = ["mutool", "run", SCAN, pdf, str(page)] + ([password] if password else [])
    try:
        out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=timeout).stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return feats, known
    for line in out.splitlines():
        if line.startswith("annotation "):
            feats.add("annotations")
        elif line == "ps-function":
            feats.add("ps-function")
        elif line == "hidden-layers":
            known.add("optional-content")
    return feats, known
