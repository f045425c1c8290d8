#!/usr/bin/env python3
"""The tool's folders are rooms with declared dependencies: tools/folders.txt lists each folder and
the folders it may include.  A file may include its own folder, the folders on its folder's line and
the library's folders (src/); <modbus.h>, <httplib.h> and <mosquitto.h> only where the line names
<modbus>, <httplib> or <mosquitto>.  Every folder of tools/ is on the list, and a folder names only folders listed before it,
so the dependencies form no cycle.  Each folder is one namespace, rtuaddr::<folder>: a file opens
its own (or, to declare a name ahead, one of a folder on its line) and takes the names of another
folder with `using namespace` only from a folder on its line.

    include_order_test.py --tools DIR --library DIR --folders FILE
        checks every file under DIR and names each include that its folder's line does not allow
    include_order_test.py --checker
        shows that the check finds such includes, on small trees and lists of its own
"""

import argparse
import pathlib
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
NAMESPACE = re.compile(r"^\s*(using\s+)?namespace\s+rtuaddr::(\w+)")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".in"}
# The system headers that only some folders may include, and the mark on their line.
GUARDED_HEADERS = {"modbus.h": "<modbus>", "httplib.h": "<httplib>", "mosquitto.h": "<mosquitto>"}


def read_folders(text: str) -> tuple[dict[str, set[str]], list[str]]:
    """The folders with what each may include, and the list's own faults (an unknown or later
    folder named, a folder listed twice)."""
    allowed: dict[str, set[str]] = {}
    faults = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, _, needs = line.partition(":")
        name = name.strip()
        if name in allowed:
            faults.append(f"folders.txt:{number}: {name}/ is listed twice")
        needs_set = set(needs.split())
        for need in sorted(needs_set):
            if not need.startswith("<") and need not in allowed:
                faults.append(f"folders.txt:{number}: {name}/ names {need}/, which is not listed before it")
        allowed[name] = needs_set
    return allowed, faults


def faults(tools: pathlib.Path, allowed: dict[str, set[str]], library: set[str]) -> list[str]:
    """One line per include that its folder may not make: FILE:LINE: FOLDER includes "PATH" ..."""
    found = []
    for path in sorted(tools.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        relative = path.relative_to(tools)
        if len(relative.parts) < 2:
            continue  # the folder list's own files: CMakeLists.txt
        folder = relative.parts[0]
        where = f"tools/{relative.as_posix()}"
        if folder not in allowed:
            found.append(f"{where}: folder {folder}/ is not in folders.txt ({', '.join(allowed)})")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            space = NAMESPACE.match(line)
            if space and space.group(2) != folder and space.group(2) not in allowed[folder]:
                what = "takes the names of" if space.group(1) else "opens"
                found.append(f"{where}:{number}: {folder}/ {what} namespace rtuaddr::{space.group(2)}, which is not "
                             f"its own and not on its line in folders.txt")
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, target = match.groups()
            if bracket == "<":
                mark = GUARDED_HEADERS.get(target)
                if mark and mark not in allowed[folder]:
                    found.append(f"{where}:{number}: {folder}/ includes <{target}>, which its line in folders.txt "
                                 f"does not allow ({mark})")
                continue
            if "/" not in target:
                continue  # a generated header beside the sources (rtuaddr_version.h)
            included = target.split("/", 1)[0]
            if included in library or included == folder:
                continue
            if included not in allowed:
                found.append(f'{where}:{number}: {folder}/ includes "{target}": {included}/ is no tool folder and no '
                             "library folder")
            elif included not in allowed[folder]:
                may = " ".join(sorted(allowed[folder])) or "no other folder"
                found.append(f'{where}:{number}: {folder}/ includes "{target}": {included}/ is not on its line in '
                             f"folders.txt ({folder}: {may})")
    return found


def check_tree(tools: pathlib.Path, library_dir: pathlib.Path, folders: pathlib.Path) -> int:
    library = {p.name for p in library_dir.iterdir() if p.is_dir()}
    allowed, found = read_folders(folders.read_text(encoding="utf-8"))
    found += faults(tools, allowed, library)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) or list line(s) against tools/folders.txt")
        return 1
    print(f"every include and namespace of tools/ is one its folder declares ({len(allowed)} folders)")
    return 0


def run_checker() -> int:
    """Small trees with one fault each, and one without: the check names exactly those."""
    folder_list = ("ground:\nmessages: ground\nplan: ground messages <modbus>\npublish: messages <mosquitto>\n"
                   "cli: ground plan publish\n")
    library = {"address", "text"}
    cases = [
        # (file, text, the fault's words or None)
        ("cli/a.cpp", '#include "plan/p.h"\n#include "ground/g.h"\n#include "address/x.h"\n', None),
        ("plan/p.h", '#pragma once\n#include "messages/m.h"\n#include "rtuaddr_version.h"\n#include <modbus.h>\n',
         None),
        ("messages/m.cpp", '// one\n#include "messages/m.h"\n  #  include "plan/p.h"\n',
         'tools/messages/m.cpp:3: messages/ includes "plan/p.h": plan/ is not on its line'),
        ("ground/g.h", '#include "cli/commands.h"\n', 'tools/ground/g.h:1: ground/ includes "cli/commands.h"'),
        # A folder below may not be included unless named: cli/ does not name messages/.
        ("cli/b.cpp", '#include "messages/m.h"\n', 'tools/cli/b.cpp:1: cli/ includes "messages/m.h": messages/ is '
         "not on its line"),
        ("plan/q.cpp", '#include "taglist/csv.h"\n', 'tools/plan/q.cpp:1: plan/ includes "taglist/csv.h": '
         "taglist/ is no tool folder"),
        ("cli/r.cpp", "#include <modbus.h>\n", "tools/cli/r.cpp:1: cli/ includes <modbus.h>"),
        ("ground/h.cpp", "#include <httplib.h>\n", "tools/ground/h.cpp:1: ground/ includes <httplib.h>"),
        # libmosquitto's header in its own room only: the MQTT client stays behind publish/.
        ("publish/m.cpp", '#include "messages/m.h"\n#include <mosquitto.h>\n', None),
        ("cli/q.cpp", '#include "publish/m.h"\n#include <mosquitto.h>\n', "tools/cli/q.cpp:2: cli/ includes <mosquitto.h>"),
        ("extra/e.cpp", "\n", "tools/extra/e.cpp: folder extra/ is not in folders.txt"),
        # One namespace a folder: its own, and the names of a folder below only where its line names it.
        ("plan/n.cpp", "namespace rtuaddr::plan {\nusing namespace rtuaddr::ground;\n}\n", None),
        ("cli/n.h", "namespace rtuaddr::publish {\nclass Publisher;\n}\n", None),
        ("messages/n.cpp", "namespace rtuaddr::cli {\n}\n", "tools/messages/n.cpp:1: messages/ opens namespace "
         "rtuaddr::cli"),
        ("ground/u.cpp", "namespace rtuaddr::ground {\nusing namespace rtuaddr::plan;\n}\n",
         "tools/ground/u.cpp:2: ground/ takes the names of namespace rtuaddr::plan"),
    ]
    failures = 0
    allowed, list_faults = read_folders(folder_list)
    if list_faults:
        print(f"FAIL the checker's own list: {list_faults}")
        failures += 1
    for file, text, expected in cases:
        with tempfile.TemporaryDirectory() as work:
            root = pathlib.Path(work)
            (root / file).parent.mkdir(parents=True)
            (root / file).write_text(text, encoding="utf-8")
            found = faults(root, allowed, library)
        if expected is None and found:
            print(f"FAIL {file}: no fault expected, got {found}")
            failures += 1
        elif expected is not None and (len(found) != 1 or not found[0].startswith(expected)):
            print(f"FAIL {file}: expected one fault starting {expected!r}, got {found}")
            failures += 1
    # The list's own faults: a folder naming one listed after it (a cycle would need that), or twice.
    list_cases = [
        ("a: b\nb:\n", "folders.txt:1: a/ names b/, which is not listed before it"),
        ("a:\na:\n", "folders.txt:2: a/ is listed twice"),
    ]
    for text, expected in list_cases:
        _, found = read_folders(text)
        if len(found) != 1 or not found[0].startswith(expected):
            print(f"FAIL list {text!r}: expected {expected!r}, got {found}")
            failures += 1
    total = len(cases) + len(list_cases)
    print(f"{total + 1 - failures} of {total + 1} trees and lists judged as expected")
    return 1 if failures else 0


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", type=pathlib.Path)
    parser.add_argument("--library", type=pathlib.Path)
    parser.add_argument("--folders", type=pathlib.Path, help="tools/folders.txt")
    parser.add_argument("--checker", action="store_true")
    args = parser.parse_args()
    if args.checker:
        return run_checker()
    if not (args.tools and args.library and args.folders):
        parser.error("--tools, --library and --folders are needed")
    return check_tree(args.tools, args.library, args.folders)


if __name__ == "__main__":
    sys.exit(main())
