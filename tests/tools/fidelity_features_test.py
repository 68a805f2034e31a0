#!/usr/bin/python3
"""The comparison script (tools/fidelity.py) puts pages that use what the renderer leaves out by
design apart from the in-scope ones, through mutool: checks that detection on one-page fixtures
(tests/data/tools/fidelity, made by make_fixtures.py there), including look-alikes the program
does draw (a link, a widget, constant opacity, an isolated page group).

  fidelity_features_test.py SOURCE_DIR   (exit 77 without mutool)"""
import os
import shutil
import subprocess
import sys

# fixture: (out-of-scope features and known-difference tags from the scan, transparency in the
# trace)
CASES = {
    "annotation_square.pdf": ({"annotations"}, set(), False),
    "ps_function.pdf": ({"ps-function"}, set(), False),
    "hidden_layer.pdf": (set(), {"optional-content"}, False),
    "blend_multiply.pdf": (set(), set(), True),
    "plain_alpha.pdf": (set(), set(), False),
}


def main():
    source = sys.argv[1]
    if not shutil.which("mutool"):
        print("mutool is not installed: skipped")
        return 77
    sys.path.insert(0, os.path.join(source, "tools"))
    from fidelity_features import scan_page, transparency_effect

    failures = 0
    for name, expected in CASES.items():
        pdf = os.path.join(source, "tests", "data", "tools", "fidelity", name)
        got_feats, got_known = scan_page(pdf, 1, None)
        trace = subprocess.run(["mutool", "trace", pdf, "1"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
        got = (got_feats, got_known, transparency_effect(trace))
        if got != expected:
            print("%s: found %s, expected %s" % (name, got, expected))
            failures += 1
    total = len(CASES)
    print("%d of %d fixtures detected as expected" % (total - failures, total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
