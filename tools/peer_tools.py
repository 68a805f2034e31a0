"""What tools/fidelity.py and tools/speed.py share: the common options and the check that the
peers and the program to measure are there."""
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def add_common_options(parser):
    """--render (the Release pdfrender), --corpus and --dpi."""
    parser.add_argument("--render", default=os.path.join(ROOT, "build/release/tools/pdfrender"))
    parser.add_argument("--corpus", default=os.environ.get("RASTRIX_CORPUS_DIR",
                                                           os.path.join(ROOT, "../shared/corpus")))
    parser.add_argument("--dpi", type=int, default=150)


def require(script, tools, render):
    """Exits with a message naming what is missing."""
    for tool in tools:
        if not shutil.which(tool):
            sys.exit("%s: %s is not installed (see deps/fidelity.txt)" % (script, tool))
    if not os.access(render, os.X_OK):
        sys.exit("%s: no pdfrender at %s (build the release tree first)" % (script, render))
