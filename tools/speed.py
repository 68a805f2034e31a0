#!/usr/bin/python3
"""speed.py: pdfrender against mutool draw, side by side, on the same pages at the same pixel size.

  tools/speed.py [--render build/release/tools/pdfrender] [--corpus DIR] [--dpi 150]
                 [--pages 40] [--runs 3] [--no-switches]

Files: tracemonkey.pdf and the three text documents of the collection with the most pages (a
text document: it opens without a password, its first pages use fonts and hold no images). For
each, the first --pages pages go through pdfrender as BMP at --dpi and through `mutool draw` to
PPM at the resolution that gives exactly our pixel size (200 dpi for our 150 dpi output, since
the program scales from 96 screen pixels per inch). Runs alternate between the two programs;
the table gives the median wall time and peak RSS of each and their ratios, then where
pdfrender's time goes (its --time figures: recording, playback, encoding and writing).

A second table gives, per file, pdfrender's median time and peak RSS with each of its three
speed features turned off in turn (--no-pipeline, --no-glyph-cache, --via-emf), runs alternating
with the others; --no-switches leaves it out. Pipelining gains only where a core is free for its
worker: on a machine busy with other work its column shows mostly noise."""
import argparse
import glob
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from PIL import Image

from peer_tools import add_common_options, require


def run_timed(cmd):
    """(wall seconds, peak RSS in MiB, stderr) of one run through /usr/bin/time."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        p = subprocess.run(["/usr/bin/time", "-o", t.name, "-f", "%e %M"] + cmd,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        fields = t.read().split()
    if p.returncode != 0 or len(fields) < 2:
        sys.exit("speed.py: %s failed: %s" % (" ".join(cmd), p.stderr.decode()[-400:]))
    return float(fields[-2]), int(fields[-1]) / 1024.0, p.stderr.decode("utf-8", "replace")


def tool_output(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return p.stdout.decode("utf-8", "replace")


def is_text_document(pdf):
    fonts = tool_output(["pdffonts", "-l", "3", pdf]).splitlines()[2:]
    images = tool_output(["pdfimages", "-list", "-l", "3", pdf]).splitlines()[2:]
    return bool(fonts) and not images and not any("Type 3" in f for f in fonts)


def choose_files(corpus):
    expectations = []
    with open(os.path.join(corpus, "expectations.jsonl")) as f:
        for line in f:
            e = json.loads(line)
            if e.get("opens") and e.get("encryption") == "none" and e.get("pages"):
                expectations.append(e)
    expectations.sort(key=lambda e: -int(e["pages"]))
    chosen = [os.path.join(corpus, "pdf", "tracemonkey.pdf")]
    for e in expectations:
        if len(chosen) == 4:
            break
        pdf = os.path.join(corpus, "pdf", e["file"])
        if e["file"].startswith("tracemonkey") or not os.path.exists(pdf):
            continue
        if is_text_document(pdf):
            chosen.append(pdf)
    return [p for p in chosen if os.path.exists(p)]


def page_count(pdf):
    m = re.search(r"^Pages:\s+(\d+)", tool_output(["pdfinfo", pdf]), re.M)
    return int(m.group(1)) if m else 1


def matching_resolution(render, pdf, dpi, tmp):
    """mutool's resolution that gives our pixel width on page 1."""
    out = os.path.join(tmp, "probe")
    os.makedirs(out, exist_ok=True)
    subprocess.run([render, "--dpi", str(dpi), "--range", "1", pdf, out], check=True)
    bmp = glob.glob(os.path.join(out, "**", "*.bmp"), recursive=True)[0]
    with Image.open(bmp) as im:
        ours_w = im.size[0]
    subprocess.run(["mutool", "draw", "-q", "-r", "72", "-o", os.path.join(tmp, "probe.ppm"), pdf,
                    "1"], check=True, stderr=subprocess.DEVNULL)
    with Image.open(os.path.join(tmp, "probe.ppm")) as im:
        points_w = im.size[0]
    shutil.rmtree(out)
    return ours_w * 72.0 / points_w, ours_w


# The speed features pdfrender can turn off, with the column heading of each.
SWITCHES = [("--no-pipeline", "no pipeline"), ("--no-glyph-cache", "no glyph cache"),
            ("--via-emf", "via EMF bytes")]


def medians(runs):
    """(median wall seconds, median peak MiB) of (wall, rss) pairs."""
    return statistics.median(w for w, _ in runs), statistics.median(r for _, r in runs)


def profile(stderr):
    totals = {"record": 0.0, "playback": 0.0, "write": 0.0}
    for m in re.finditer(r"record ([\d.]+) ms, playback ([\d.]+) ms, write ([\d.]+) ms", stderr):
        totals["record"] += float(m.group(1))
        totals["playback"] += float(m.group(2))
        totals["write"] += float(m.group(3))
    return totals


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_common_options(ap)
    ap.add_argument("--pages", type=int, default=40)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--no-switches", action="store_true",
                    help="leave out the runs with each speed feature turned off")
    args = ap.parse_args()
    require("speed.py", ("mutool", "pdffonts", "pdfimages", "pdfinfo", "/usr/bin/time"), args.render)

    switches = [] if args.no_switches else SWITCHES
    rows = []
    print("%-48s %5s %6s | %8s %8s %6s | %8s %8s %6s" % (
        "file", "pages", "width", "ours s", "mutool s", "ratio", "ours MiB", "mu MiB", "ratio"))
    for pdf in choose_files(args.corpus):
        last = min(args.pages, page_count(pdf))
        with tempfile.TemporaryDirectory(prefix="speed-") as tmp:
            res, width = matching_resolution(args.render, pdf, args.dpi, tmp)
            ours_cmd = [args.render, "--dpi", str(args.dpi), "--range", "1-%d" % last, "--time",
                        pdf, os.path.join(tmp, "ours")]
            mu_cmd = ["mutool", "draw", "-q", "-r", "%.4f" % res, "-o",
                      os.path.join(tmp, "mu", "p%d.ppm"), pdf, "1-%d" % last]
            os.makedirs(os.path.join(tmp, "mu"))
            ours, mu, stderr = [], [], ""
            without = {switch: [] for switch, _ in switches}

            def run_ours(extra):
                shutil.rmtree(os.path.join(tmp, "ours"), ignore_errors=True)
                os.makedirs(os.path.join(tmp, "ours"))
                return run_timed(ours_cmd[:1] + extra + ours_cmd[1:])

            for _ in range(args.runs):
                wall, rss, stderr = run_ours([])
                ours.append((wall, rss))
                mu.append(run_timed(mu_cmd)[:2])
                for switch, _ in switches:
                    without[switch].append(run_ours([switch])[:2])
            ow, orss = medians(ours)
            mw, mrss = medians(mu)
            prof = profile(stderr)
        rows.append((os.path.basename(pdf), last, width, ow, mw, orss, mrss, prof, res,
                     {switch: medians(runs) for switch, runs in without.items()}))
        print("%-48s %5d %6d | %8.2f %8.2f %5.2fx | %8.0f %8.0f %5.2fx" % (
            os.path.basename(pdf)[:48], last, width, ow, mw, ow / mw if mw else 0, orss, mrss,
            orss / mrss if mrss else 0), flush=True)
    if switches:
        print("\nwithout each speed feature (median seconds / peak MiB; x: time against all on):")
        print("%-48s %14s" % ("file", "all on") +
              "".join(" | %20s" % label for _, label in switches))
        for name, _, _, ow, _, orss, _, _, _, off in rows:
            cells = "".join(" | %6.2f %4.2fx %7.0f" % (off[s][0], off[s][0] / ow if ow else 0,
                                                        off[s][1]) for s, _ in switches)
            print("%-48s %6.2f %7.0f%s" % (name[:48], ow, orss, cells))
    print("\nwhere pdfrender's time goes (last run, milliseconds, summed over pages; write includes "
          "encoding;\n  playback and write run on a worker thread, overlapping the recording):")
    for name, last, _, ow, _, _, _, prof, res, _ in rows:
        total = sum(prof.values()) or 1.0
        print("  %-48s record %7.0f (%2.0f%%)  playback %7.0f (%2.0f%%)  write %7.0f (%2.0f%%)"
              "  [mutool -r %.1f]" % (name[:48], prof["record"], 100 * prof["record"] / total,
                                      prof["playback"], 100 * prof["playback"] / total,
                                      prof["write"], 100 * prof["write"] / total, res))


if __name__ == "__main__":
    main()
