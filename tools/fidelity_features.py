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


def _is_device_rectangle(block, transform):
    """True when a traced clip path is one rectangle whose sides run along the page's axes once
    its transform is applied (such a clip is exact however it is applied)."""
    if "<curveto" in block or block.count("<moveto") != 1:
        return False
    a, b, c, d, e, f = transform
    points = {(round(a * x + c * y + e, 3), round(b * x + d * y + f, 3))
              for x, y in ((float(x), float(y)) for x, y in
                           re.findall(r'<(?:moveto|lineto) x="([^"]*)" y="([^"]*)"', block))}
    xs = {x for x, _ in points}
    ys = {y for _, y in points}
    return len(points) == 4 and len(xs) == 2 and len(ys) == 2


def non_rectangular_clip(trace):
    """True when mutool's trace of a page clips by anything but axis-aligned rectangles: the
    program clips by the bounding box of such a path, so more paint gets through than with the
    peers."""
    if "<clip_stroke_path" in trace:
        return True
    for head, block in re.findall(r"<clip_path\b([^>]*)>(.*?)</clip_path>", trace, re.S):
        found = re.search(r'transform="([^"]*)"', head)
        try:
            transform = [float(v) for v in found.group(1).split()] if found else [1, 0, 0, 1, 0, 0]
        except ValueError:
            return True
        if len(transform) != 6 or not _is_device_rectangle(block, transform):
            return True
    return False


def text_clip(trace):
    """True when mutool's trace of a page clips by glyphs (text render modes 4 to 7): the
    program neither clips by text nor draws text of mode 7, so what such a clip holds or hides
    differs from the peers."""
    return "<clip_text" in trace or "<clip_stroke_text" in trace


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
