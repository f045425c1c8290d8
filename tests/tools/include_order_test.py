#!/usr/bin/env python3
"""The tool's folders are layers: a file may include its own folder, the folders below it and the
library's folders (src/), never a folder above it or one that is not a layer.  Only link/ talks to
libmodbus.

    include_order_test.py --tools DIR --library DIR --layers "ground;messages;...;cli"
        checks every file under DIR and names each include that runs against the order
    include_order_test.py --checker
        shows that the check finds such includes, on small trees of its own
"""

import argparse
import pathlib
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".in"}


def faults(tools: pathlib.Path, layers: list[str], library: set[str]) -> list[str]:
    """One line per include against the order: FILE:LINE: FOLDER includes "PATH" ..."""
    rank = {name: i for i, name in enumerate(layers)}
    found = []
    for path in sorted(tools.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        relative = path.relative_to(tools)
        if len(relative.parts) < 2:
            continue  # the folder list's own files: CMakeLists.txt
        folder = relative.parts[0]
        where = f"tools/{relative.as_posix()}"
        if folder not in rank:
            found.append(f"{where}: folder {folder}/ is not a layer (layers: {', '.join(layers)})")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, target = match.groups()
            if bracket == "<":
                if target == "modbus.h" and folder != "link":
                    found.append(f"{where}:{number}: {folder}/ includes <modbus.h>: only link/ talks to libmodbus")
                continue
            if "/" not in target:
                continue  # a generated header beside the sources (rtuaddr_version.h)
            included = target.split("/", 1)[0]
            if included in library:
                continue
            if included not in rank:
                found.append(f'{where}:{number}: {folder}/ includes "{target}": {included}/ is no layer and no '
                             "library folder")
            elif rank[included] > rank[folder]:
                found.append(f'{where}:{number}: {folder}/ includes "{target}": {included}/ is above {folder}/ '
                             f"({' < '.join(layers)})")
    return found


def check_tree(tools: pathlib.Path, library_dir: pathlib.Path, layers: list[str]) -> int:
    library = {p.name for p in library_dir.iterdir() if p.is_dir()}
    found = faults(tools, layers, library)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the order of the layers")
        return 1
    print(f"every include of tools/ follows {' < '.join(layers)}")
    return 0


def run_checker() -> int:
    """Small trees with one fault each, and one without: the check names exactly those."""
    layers = ["ground", "messages", "plan", "cli"]
    library = {"address", "text"}
    cases = [
        # (file, text, the fault's words or None)
        ("cli/a.cpp", '#include "plan/p.h"\n#include "ground/g.h"\n#include "address/x.h"\n', None),
        ("plan/p.h", '#pragma once\n#include "messages/m.h"\n#include "rtuaddr_version.h"\n', None),
        ("messages/m.cpp", '// one\n#include "messages/m.h"\n  #  include "plan/p.h"\n',
         'tools/messages/m.cpp:3: messages/ includes "plan/p.h": plan/ is above messages/'),
        ("ground/g.h", '#include "cli/commands.h"\n', 'tools/ground/g.h:1: ground/ includes "cli/commands.h"'),
        ("plan/q.cpp", '#include "taglist/csv.h"\n', 'tools/plan/q.cpp:1: plan/ includes "taglist/csv.h": '
         "taglist/ is no layer"),
        ("plan/r.cpp", "#include <modbus.h>\n", "tools/plan/r.cpp:1: plan/ includes <modbus.h>"),
        ("extra/e.cpp", "\n", "tools/extra/e.cpp: folder extra/ is not a layer"),
    ]
    failures = 0
    for file, text, expected in cases:
        with tempfile.TemporaryDirectory() as work:
            root = pathlib.Path(work)
            (root / file).parent.mkdir(parents=True)
            (root / file).write_text(text, encoding="utf-8")
            found = faults(root, layers, library)
        if expected is None and found:
            print(f"FAIL {file}: no fault expected, got {found}")
            failures += 1
        elif expected is not None and (len(found) != 1 or not found[0].startswith(expected)):
            print(f"FAIL {file}: expected one fault starting {expected!r}, got {found}")
            failures += 1
    print(f"{len(cases) - failures} of {len(cases)} trees judged as expected")
    return 1 if failures else 0


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", type=pathlib.Path)
    parser.add_argument("--library", type=pathlib.Path)
    parser.add_argument("--layers", help="the folders from the lowest up, separated by ';'")
    parser.add_argument("--checker", action="store_true")
    args = parser.parse_args()
    if args.checker:
        return run_checker()
    if not (args.tools and args.library and args.layers):
        parser.error("--tools, --library and --layers are needed")
    return check_tree(args.tools, args.library, [name for name in args.layers.split(";") if name])


if __name__ == "__main__":
    sys.exit(main())
