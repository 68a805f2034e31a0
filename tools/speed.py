#!/usr/bin/python3
"""speed.py: pdfrender against mutool draw, side by side, on the same pages at the same pixel size.

  tools/speed.py [--render build/rel/tools/pdfrender] [--before OLD_PDFRENDER] [--corpus DIR]
                 [--images DIR] [--levels medium,high] [--runs 3] [--no-switches] [--only WORD]

Jobs, named in JOBS: text documents of the corpus (tracemonkey.pdf and the three longest
text documents of the shared collection, then the pdfTeX book GeoTopo-komprimiert.pdf,
freeculture.pdf and TAMReview.pdf where the corpus has them), their
first 40 pages at Medium (150 dpi) and first 20 at High (300 dpi); a pdfTeX title page's figure
(tests/data/devices/torus_figure.pdf: 800 small filled and stroked quadrilaterals, round joins,
in a form); and image-heavy pages made by bench/data/make_image_pages.py (into --images, made
there when missing; needs ImageMagick): the page of five soft-masked RGB images drawn turned,
the single large images, and a book page of a scanned figure held as a large image mask drawn a
few inches wide, at each level (--levels low adds 72 dpi). A job whose file is missing is named
and left out.

Each job goes, as BMP, through pdfrender (and --before, an older pdfrender, when given) and
through mutool's two set-ups a user would pick: single-threaded (`mutool draw`) and banded on four
threads (`mutool draw -B 256 -T 4`), both to PPM at the resolution that gives exactly our pixel
size (200 px/in for our 150 dpi, since the program scales from 96 screen pixels per inch). Runs
alternate between the programs, job by job; the table gives median wall time and peak RSS and
the ratios against the faster mutool set-up (time) and the smaller one (memory), and pdfrender's
banded/whole ratios: its default against --no-large-bands (pages played whole), which is run
with every job. Then where pdfrender's time goes (its --time figures; banded, a page's playback
and writing overlap and count as playback).

A second table gives, per job, pdfrender's median time and peak RSS with each of its speed
features turned off in turn (--no-pipeline, --no-glyph-cache, --no-large-bands, --via-emf) and
with banded playback turned on for pages of every size (--bands), runs
alternating with the others; --no-switches leaves it out. On a machine busy with other work,
threads gain only where cores are free: note the load (printed first)."""
import argparse
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

from peer_tools import add_common_options, require


def run_timed(cmd):
    """(wall seconds, peak RSS in MiB, stderr) of one run through /usr/bin/time: its peak RSS,
    and the clock read around it (/usr/bin/time's own wall time is in hundredths, too coarse for
    jobs of 20 ms; its small start-up is the same for every program)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-o", t.name, "-f", "%e %M"] + cmd,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        fields = t.read().split()
    if p.returncode != 0 or len(fields) < 2:
        sys.exit("speed.py: %s failed: %s" % (" ".join(cmd), p.stderr.decode()[-400:]))
    return wall, int(fields[-1]) / 1024.0, p.stderr.decode("utf-8", "replace")


def tool_output(cmd):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return p.stdout.decode("utf-8", "replace")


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
            ("--no-large-bands", "no large bands"), ("--bands", "bands on"),
            ("--via-emf", "via EMF bytes")]
LEVELS = {"low": (72, 40, 20), "medium": (150, 40, 20), "high": (300, 20, 20)}  # dpi, pages
IMAGE_PAGES = ["softmask_rotated.pdf", "cmyk_jpeg.pdf", "indexed8.pdf", "rgb16.pdf",
               "ccitt_page.pdf", "stencil_figure.pdf"]
# The jobs, each at every level: (where the file is, its name, "text" or "image" pages).
JOBS = [("corpus", "tracemonkey.pdf", "text"), ("corpus", "bug1708041.pdf", "text"),
        ("corpus", "014-outlines_mistitled_outlines_example.pdf", "text"),
        ("corpus", "015-arabic_habibi-rotated.pdf", "text"),
        ("corpus", "GeoTopo-komprimiert.pdf", "text"), ("corpus", "freeculture.pdf", "text"),
        ("corpus", "TAMReview.pdf", "text"), ("fixtures", "torus_figure.pdf", "text")] + [("images", f, "image") for f in IMAGE_PAGES]
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data",
                        "devices")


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


def image_pages(folder):
    if not all(os.path.exists(os.path.join(folder, f)) for f in IMAGE_PAGES):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench", "data",
                              "make_image_pages.py")
        subprocess.run([sys.executable, script, folder], check=True)
    return [os.path.join(folder, f) for f in IMAGE_PAGES]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    add_common_options(ap)
    ap.add_argument("--before", help="an older pdfrender, run alongside for a before/after table")
    ap.add_argument("--images", default=os.path.join(tempfile.gettempdir(), "rastrix-image-pages"))
    ap.add_argument("--levels", default="medium,high")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", help="only the jobs whose file name holds this")
    ap.add_argument("--no-switches", action="store_true",
                    help="leave out the runs with each speed feature turned off")
    args = ap.parse_args()
    require("speed.py", ("mutool", "pdffonts", "pdfimages", "pdfinfo", "/usr/bin/time"), args.render)
    print("load average at start: %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),)))

    folders = {"corpus": os.path.join(args.corpus, "pdf"), "fixtures": FIXTURES,
               "images": args.images}
    named = [(os.path.join(folders[where], name), kind) for where, name, kind in JOBS
             if not args.only or args.only in name]
    if any(pdf.startswith(args.images) for pdf, _ in named):
        image_pages(args.images)
    for pdf, _ in named:
        if not os.path.exists(pdf):
            print("left out (missing): %s" % pdf)
    jobs = []
    for level in args.levels.split(","):
        dpi, text_pages, image_count = LEVELS[level]
        jobs += [(level, dpi, pdf, text_pages if kind == "text" else image_count)
                 for pdf, kind in named if os.path.exists(pdf)]

    switches = [] if args.no_switches else SWITCHES
    # Pages played whole, for every job's banded/whole ratio.
    whole_switch = "--no-large-bands"
    programs = [("ours", args.render)] + ([("before", args.before)] if args.before else [])
    rows = []
    heads = "".join(" %8s %6s" % (name + " s", "x") for name, _ in programs)
    print("%-6s %-34s %5s %6s |%s %8s %8s | mem MiB:%s %6s %6s | banded/whole: %5s %5s" % (
        "level", "file", "pages", "width", heads, "mu1 s", "muB s",
        "".join(" %6s %5s" % (name, "x") for name, _ in programs), "mu1", "muB", "time",
        "mem"))
    for level, dpi, pdf, pages in jobs:
        last = min(pages, page_count(pdf))
        with tempfile.TemporaryDirectory(prefix="speed-") as tmp:
            res, width = matching_resolution(args.render, pdf, dpi, tmp)
            out = os.path.join(tmp, "out")
            mu_out = ["-o", os.path.join(tmp, "mu", "p%d.ppm"), pdf, "1-%d" % last]
            mutools = [["mutool", "draw", "-q", "-r", "%.4f" % res] + mu_out,
                       ["mutool", "draw", "-q", "-B", "256", "-T", "4", "-r", "%.4f" % res] + mu_out]
            os.makedirs(os.path.join(tmp, "mu"))

            def run_ours(render, extra):
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                return run_timed([render] + extra + ["--dpi", str(dpi), "--range", "1-%d" % last,
                                                     "--time", pdf, out])

            timed = {name: [] for name, _ in programs}
            mu = [[], []]
            without = {switch: [] for switch, _ in switches}
            without.setdefault(whole_switch, [])
            stderr = ""
            for _ in range(args.runs):
                for name, render in programs:
                    wall, rss, err = run_ours(render, [])
                    timed[name].append((wall, rss))
                    if name == "ours":
                        stderr = err
                for k, cmd in enumerate(mutools):
                    mu[k].append(run_timed(cmd)[:2])
                for switch in without:
                    without[switch].append(run_ours(args.render, [switch])[:2])
            med = {name: medians(r) for name, r in timed.items()}
            mu_med = [medians(r) for r in mu]
            best_t = min(m[0] for m in mu_med)
            best_m = min(m[1] for m in mu_med)
        rows.append((level, os.path.basename(pdf), last, width, med, mu_med, profile(stderr), res,
                     {switch: medians(r) for switch, r in without.items()}))
        whole = medians(without[whole_switch])
        print("%-6s %-34s %5d %6d |%s %8.3f %8.3f | mem MiB:%s %6.0f %6.0f | %19.2fx %4.2fx" % (
            level, os.path.basename(pdf)[:34], last, width,
            "".join(" %8.3f %5.2fx" % (med[n][0], med[n][0] / best_t) for n, _ in programs),
            mu_med[0][0], mu_med[1][0],
            "".join(" %6.0f %4.2fx" % (med[n][1], med[n][1] / best_m) for n, _ in programs),
            mu_med[0][1], mu_med[1][1], med["ours"][0] / whole[0], med["ours"][1] / whole[1]),
            flush=True)
    print("(x: against the faster mutool set-up for time, the smaller for memory; mu1 single-"
          "threaded, muB -B 256 -T 4;\n banded/whole: the default against --no-large-bands)")
    if switches:
        print("\nwithout each speed feature (median seconds / peak MiB; x: time against all on):")
        print("%-6s %-34s %14s" % ("level", "file", "all on") +
              "".join(" | %20s" % label for _, label in switches))
        for level, name, _, _, med, _, _, _, off in rows:
            ow, orss = med["ours"]
            cells = "".join(" | %6.3f %4.2fx %7.0f" % (off[s][0], off[s][0] / ow if ow else 0,
                                                        off[s][1]) for s, _ in switches)
            print("%-6s %-34s %6.3f %7.0f%s" % (level, name[:34], ow, orss, cells))
    print("\nwhere pdfrender's time goes (last run, milliseconds, summed over pages; playback "
          "includes writing\n  when banded; both run on a worker thread, overlapping the recording):")
    for level, name, _, _, _, _, prof, res, _ in rows:
        total = sum(prof.values()) or 1.0
        print("  %-6s %-34s record %7.0f (%2.0f%%)  playback %7.0f (%2.0f%%)  write %7.0f (%2.0f%%)"
              "  [mutool -r %.1f]" % (level, name[:34], prof["record"], 100 * prof["record"] / total,
                                      prof["playback"], 100 * prof["playback"] / total,
                                      prof["write"], 100 * prof["write"] / total, res))


if __name__ == "__main__":
    main()
