#!/usr/bin/env python3
"""Renders the first pages of every file of the real-world corpus through SaveAsImage.

Each file goes through pdfrender (BMP, 72 dpi, the first PAGES pages, page times on) in a
process of its own, under whatever sanitizers pdfrender was built with. A file fails the test
when its process crashes, meets a sanitizer report, takes more than PAGE_SECONDS for one page
(FILE_SECONDS for the whole file) or more than 2 GB of memory; a file the engine refuses with an exception is an answer. The
slowest pages and the largest processes are listed at the end.

  corpus_render.py PDFRENDER CORPUS_DIR [SHARD COUNT]

SHARD of COUNT takes every COUNT-th file, so several test entries can share the corpus. Exit 77
(skipped) without the corpus.
"""
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PAGES = 20
# Hang detectors, far above the worst page seen under the sanitizers on a busy two-core machine
# (about 35 s): a page that takes longer is stuck, not slow.
PAGE_SECONDS = 120.0
FILE_SECONDS = 900.0
MAX_RSS_BYTES = 2 << 30
SANITIZER_EXIT = 86
PAGE_LINE = re.compile(r"^page (\d+): record ([\d.]+) ms, playback ([\d.]+) ms, write ([\d.]+) ms$")


def run(pdfrender, path, password, outdir):
    cmd = [pdfrender, "--format", "bmp", "--dpi", "72", "--first", str(PAGES), "--time"]
    if password:
        cmd += ["--password", password]
    cmd += [path, outdir]
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "exitcode=%d:%s" % (SANITIZER_EXIT, env.get("ASAN_OPTIONS", ""))
    env["UBSAN_OPTIONS"] = "exitcode=%d:halt_on_error=1:print_stacktrace=1:%s" % (
        SANITIZER_EXIT, env.get("UBSAN_OPTIONS", ""))
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=err, env=env,
                                start_new_session=True)
        deadline = start + FILE_SECONDS
        timed_out = False
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                os.killpg(proc.pid, signal.SIGKILL)
                timed_out = True
            time.sleep(0.05)
        seconds = time.monotonic() - start
        err.seek(0)
        text = err.read().decode("utf-8", "replace")
    code = os.waitstatus_to_exitcode(status)
    return code, text, usage.ru_maxrss * 1024, seconds, timed_out


def main():
    if len(sys.argv) not in (3, 5):
        print(__doc__, file=sys.stderr)
        return 2
    pdfrender, corpus = sys.argv[1], sys.argv[2]
    shard, count = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (0, 1)
    pdf_dir = os.path.join(corpus, "pdf")
    if not os.path.isdir(pdf_dir):
        print("no corpus at %s: skipped" % corpus)
        return 77
    passwords = {}
    pw_file = os.path.join(pdf_dir, "passwords.json")
    if os.path.exists(pw_file):
        with open(pw_file) as f:
            passwords = json.load(f)
    names = sorted(n for n in os.listdir(pdf_dir) if n.lower().endswith(".pdf"))[shard::count]

    failures, pages, processes = [], [], []
    refused = 0
    start = time.monotonic()
    outdir = tempfile.mkdtemp(prefix="corpus_render_")
    try:
        for name in names:
            code, text, rss, seconds, timed_out = run(
                pdfrender, os.path.join(pdf_dir, name), passwords.get(name), outdir)
            for entry in os.listdir(outdir):
                os.remove(os.path.join(outdir, entry))
            processes.append((rss, seconds, name))
            for line in text.splitlines():
                m = PAGE_LINE.match(line)
                if m:
                    page_seconds = (float(m[2]) + float(m[3]) + float(m[4])) / 1000
                    pages.append((page_seconds, name, int(m[1])))
                    if page_seconds > PAGE_SECONDS:
                        failures.append("%s page %s: %.1f s" % (name, m[1], page_seconds))
            sanitizer = "Sanitizer" in text or "runtime error:" in text
            if timed_out:
                failures.append("%s: still running after %.0f s" % (name, seconds))
            elif code not in (0, 1) or sanitizer:
                tail = "\n    ".join(text.strip().splitlines()[-30:])
                failures.append("%s: exit %d\n    %s" % (name, code, tail))
            elif code == 1:
                refused += 1
            if rss > MAX_RSS_BYTES:
                failures.append("%s: %d MB of memory" % (name, rss >> 20))
    finally:
        shutil.rmtree(outdir, ignore_errors=True)

    print("%d files, %d pages, %d files refused with an engine exception, %.0f s" %
          (len(names), len(pages), refused, time.monotonic() - start))
    print("slowest pages:")
    for seconds, name, page in sorted(pages, reverse=True)[:10]:
        print("  %7.2f s  %s page %d" % (seconds, name, page))
    print("largest processes:")
    for rss, seconds, name in sorted(processes, reverse=True)[:5]:
        print("  %6d MB  %6.1f s  %s" % (rss >> 20, seconds, name))
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
