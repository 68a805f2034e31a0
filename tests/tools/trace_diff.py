#!/usr/bin/env python3
"""Compares `pdfprobe --trace 1` with `mutool trace` on small pages made here.

Both list the paths a page fills, strokes and clips. Compared per painting call, in order:
the kind (fill, eofill, stroke, clip, eoclip), the path's points in user space, the
transformation (mutool's includes the flip to y-down: a b c d e f -> a -b c -d e H-f), the
colour of fills and strokes, and the line width of strokes.

Deliberate differences, kept out of the pages below (each is tested elsewhere):
- a closed subpath: this engine appends the line back to the start point before Z, mutool only
  closes; the comparison drops that line;
- re with a width or height of exactly 0 becomes 0.2 wide here (a hairline stays visible);
- pattern and shading paint (scn with a pattern, sh) draws nothing here;
- a form's /Matrix is applied by the device, so paths inside a form carry the caller's matrix
  here, the product in mutool;
- "m W n" clips here with a path of no segment; mutool adds no clip for it;
- text is drawn by the text operators (not compared here).
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pdf_fixture import pdf_file  # noqa: E402

PAGES = {
    "fills": "1 0 0 rg 10 10 50 20 re f 0 0 1 rg 5 5 m 45 5 l 25 45 l h f* "
             "0.5 g 100 10 m 150 10 l 150 60 l 100 60 l h 110 20 m 140 20 l 140 50 l 110 50 l h f",
    "strokes": "2 w 0 0 1 RG 0 0 m 100 50 l 20 80 30 90 40 50 c S "
               "0.5 w 1 0 0 0 K 10 90 m 30 70 50 90 v 70 70 90 90 y s "
               "0 1 0 rg 4 w 120 10 30 30 re B 1 0 1 rg 170 10 20 20 re b*",
    "clips": "q 0 0 50 50 re W* n 0 g 5 5 m 45 5 l 25 45 l h f Q "
             "q 60 0 40 40 re W n 1 0 0 rg 50 0 60 60 re f Q",
    "matrices": "q 2 0 0 2 10 10 cm 0 0 10 10 re f q 0 1 -1 0 50 0 cm 0 0 5 5 re f Q "
                "0 0 1 rg 20 0 5 5 re f Q 0.7 0 0 0.7 0 0 cm 100 50 20 20 re f",
    "dash_and_curves": "[3 2] 1 d 1.5 w 10 10 m 50 80 90 10 130 80 c S "
                       "0 0.5 0 RG 150 10 m 190 10 l 170 80 l S",
}


def make_pdf(content):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
            "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    return pdf_file(objs, binary_comment=False)


def r(v):
    return round(float(v), 3) + 0.0


def subpaths_from_points(items):
    """[(op, [numbers])] -> list of subpaths, each a list of points with 'Z' for closed."""
    paths, cur = [], None
    for op, nums in items:
        if op == "M":
            cur = [tuple(nums)]
            paths.append(cur)
        elif op in ("L", "C"):
            for i in range(0, len(nums), 2):
                cur.append((nums[i], nums[i + 1]))
        elif op == "Z":
            if len(cur) > 1 and cur[-1] == cur[0]:
                cur.pop()  # our explicit closing line
            cur.append("Z")
    return paths


def ours(probe, path):
    out = subprocess.run([probe, "--trace", "1", path], check=True, capture_output=True,
                         text=True).stdout
    calls = []
    kinds = {"Fill": "fill", "EoFill": "eofill", "Stroke": "stroke", "Clip": "clip",
             "EoClip": "eoclip"}
    spaces = {"0": "DeviceGray", "2": "DeviceRGB", "4": "DeviceCMYK"}
    for line in out.splitlines():
        name = line.split(" ", 1)[0]
        if name not in kinds:
            continue
        fields = dict(f.split("=", 1) for f in line.split(" ")[1:] if "=" in f)
        items = []
        for part in filter(None, fields["path"].split(";")):
            nums = [r(v) for v in re.split(",", part[1:])] if len(part) > 1 else []
            items.append((part[0], nums))
        ctm = [float(v) for v in fields["ctm"].split(",")]
        call = {"kind": kinds[name], "path": subpaths_from_points(items),
                "transform": [r(ctm[0]), r(ctm[1]), r(ctm[2]), r(ctm[3]), r(ctm[4]), r(ctm[5])]}
        colour = fields.get("fill" if name in ("Fill", "EoFill") else "stroke")
        if colour and name not in ("Clip", "EoClip"):
            comps, kind = colour.split("@")
            call["colour"] = (spaces.get(kind, kind), [r(v) for v in comps.split(",")])
        if name == "Stroke":
            call["width"] = r(fields["w"])
        calls.append(call)
    return calls


def theirs(path, height):
    out = subprocess.run(["mutool", "trace", path], check=True, capture_output=True,
                         text=True).stdout
    root = ET.fromstring(out)
    calls = []
    for el in root.iter():
        if el.tag not in ("fill_path", "stroke_path", "clip_path"):
            continue
        items = []
        for p in el:
            if p.tag == "moveto":
                items.append(("M", [r(p.get("x")), r(p.get("y"))]))
            elif p.tag == "lineto":
                items.append(("L", [r(p.get("x")), r(p.get("y"))]))
            elif p.tag == "curveto":
                items.append(("C", [r(p.get(k)) for k in ("x1", "y1", "x2", "y2", "x3", "y3")]))
            elif p.tag == "closepath":
                items.append(("Z", []))
        t = [float(v) for v in el.get("transform").split()]
        # Undo the flip to y-down.
        transform = [r(t[0]), r(-t[1]), r(t[2]), r(-t[3]), r(t[4]), r(height - t[5])]
        winding = el.get("winding")
        if el.tag == "fill_path":
            kind = "eofill" if winding == "eofill" else "fill"
        elif el.tag == "clip_path":
            kind = "eoclip" if winding == "eofill" else "clip"
        else:
            kind = "stroke"
        call = {"kind": kind, "path": subpaths_from_points(items), "transform": transform}
        if el.tag != "clip_path":
            call["colour"] = (el.get("colorspace"), [r(v) for v in el.get("color").split()])
        if el.tag == "stroke_path":
            call["width"] = r(el.get("linewidth"))
        calls.append(call)
    return calls


def bad_arguments(probe, path):
    """--trace takes a page that exists: 0, text and a page past the end are refused."""
    failures = 0
    for args in (["--trace", "0", path], ["--trace", "x", path], ["--trace", "2", path]):
        run = subprocess.run([probe] + args, capture_output=True, text=True)
        if run.returncode != 2 or run.stdout:
            failures += 1
            print("FAILED: pdfprobe %s gave %d" % (" ".join(args[:2]), run.returncode))
    return failures


def main():
    probe = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, content in PAGES.items():
            path = os.path.join(tmp, name + ".pdf")
            with open(path, "wb") as f:
                f.write(make_pdf(content))
            a, b = ours(probe, path), theirs(path, 100)
            if a == b:
                print("ok: %s (%d calls)" % (name, len(a)))
                continue
            failures += 1
            print("FAILED: %s" % name)
            for i in range(max(len(a), len(b))):
                x = a[i] if i < len(a) else None
                y = b[i] if i < len(b) else None
                if x != y:
                    print("  call %d\n    ours:   %s\n    mutool: %s" % (i, x, y))
        failures += bad_arguments(probe, path)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
