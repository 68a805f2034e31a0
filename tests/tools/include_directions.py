#!/usr/bin/env python3
"""Checks that the source tree's includes follow the library graph.

  rastrix_base (engine/base) <- rastrix_graphics (platform/graphics) <- rastrix_engine (the rest
  of engine/) <- tools, app (with platform/ui on Qt)

and, inside rastrix_engine, one way up: the object model (engine/model) below the renderer
(engine/render, the interpreter and the device interface) below the devices (engine/devices).

An include against the graph would either close a cycle between the static libraries or drag
Qt into the engine. Usage: include_directions.py SOURCE_ROOT; prints each violation and exits 1
when there is one.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".inc")
# Qt's headers: <QString>, <QtCore/QString>, <qglobal.h> and the like.
QT_HEADER = re.compile(r"^(Q[A-Za-z]+|Qt[A-Za-z]*/.*|q[a-z]+\.h)$")
FILTER_CHAIN_BUILDER = "engine/filters/filter_manager.cpp"
# The one renderer header the object model may name: a page hands out its resource dictionary.
PAGE_RESOURCES = "engine/render/resource.h"


def project_folder(header):
    """The two-level folder of a project include ("engine/model"), or None for others."""
    parts = header.split("/")
    if len(parts) >= 3 and parts[0] in ("engine", "platform"):
        return "/".join(parts[:2])
    if len(parts) >= 2 and parts[0] in ("app", "tools"):
        return parts[0]
    return None


def checked_files(root):
    """The engine's and the graphics layer's sources, as paths relative to `root`."""
    for folder in ("engine", "platform/graphics"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in SOURCES and path.is_file():
                yield path.relative_to(root).as_posix()


def violations(root):
    for rel in checked_files(root):
        path = root / rel
        in_engine = rel.startswith("engine/")
        in_base = rel.startswith("engine/base/")
        in_graphics = rel.startswith("platform/graphics/")
        in_filters = rel.startswith("engine/filters/")
        in_model = rel.startswith("engine/model/")
        in_render = rel.startswith("engine/render/")
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            bracket, header = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            where = f"{rel}:{line}: {header}"
            folder = project_folder(header)
            if bracket == "<" and QT_HEADER.match(header):
                yield f"{where}: Qt stays out of the engine and the graphics layer"
            elif folder is None:
                continue
            elif folder == "platform/ui" or folder.startswith(("app", "tools")):
                yield f"{where}: the engine and the graphics layer never use the user interface"
            elif in_base and folder != "engine/base":
                yield f"{where}: engine/base includes nothing else of the engine"
            elif in_graphics and folder not in ("engine/base", "platform/graphics"):
                yield f"{where}: platform/graphics includes only engine/base and itself"
            elif in_filters and folder == "engine/model" and rel != FILTER_CHAIN_BUILDER:
                yield (f"{where}: filters reach the object model only through the chain "
                       f"builder ({FILTER_CHAIN_BUILDER})")
            elif in_render and folder == "engine/devices":
                yield f"{where}: render never includes devices (devices sit above the interpreter)"
            elif (in_model and folder in ("engine/fonts", "engine/devices", "engine/render")
                  and header != PAGE_RESOURCES):
                yield (f"{where}: the object model includes nothing of fonts, devices or render "
                       f"but {PAGE_RESOURCES}")
            elif in_engine and folder.startswith("platform/") and folder != "platform/graphics":
                yield f"{where}: the engine uses no platform part but platform/graphics"


# One file per rule, each with an include the rule allows and one it refuses; the self test
# expects exactly the refused ones.
SELF_TEST_TREE = {
    "engine/model/a.cpp": ['<QString>', '"engine/filters/x.h"'],
    "engine/render/b.h": ['"platform/ui/screen.h"', '"platform/graphics/bitmap.h"'],
    "engine/base/c.cpp": ['"engine/model/object.h"', '"engine/base/stream.h"'],
    "platform/graphics/d.cpp": ['"engine/filters/flate.h"', '"engine/base/bmp.h"'],
    "engine/filters/e.cpp": ['"engine/model/containers.h"', '<vector>'],
    FILTER_CHAIN_BUILDER: ['"app/locale.h"', '"engine/model/containers.h"'],
    "engine/devices/f.cpp": ['"platform/other/x.h"', '<cairo.h>'],
    "engine/render/g.cpp": ['"engine/devices/image_device.h"', '"engine/model/objects.h"'],
    "engine/model/h.cpp": ['"engine/render/state.h"', '"engine/render/resource.h"'],
    "engine/model/i.h": ['"engine/fonts/font.h"', '"engine/base/stream.h"'],
    "engine/model/j.cpp": ['"engine/devices/image_device.h"', '"engine/model/rect.h"'],
}


def self_test():
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        for rel, includes in SELF_TEST_TREE.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text("".join(f"#include {i}\n" for i in includes))
        found = [v.split(": ")[0] for v in violations(root)]
    expected = [f"{rel}:1" for rel in sorted(SELF_TEST_TREE)]
    if found != expected:
        print(f"self test: expected violations {expected}, found {found}")
        return 1
    return 0


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if self_test():
        return 1
    root = pathlib.Path(sys.argv[1]).resolve()
    found = list(violations(root))
    for v in found:
        print(v)
    checked = sum(1 for _ in checked_files(root))
    print(f"{len(found)} include(s) against the library graph in {checked} files")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
