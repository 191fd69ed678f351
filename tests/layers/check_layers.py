#!/usr/bin/env python3
"""Checks which folder may include which: every `#include "FOLDER/..."` of a
source file must name its own folder or one the table below allows, so a
layer never reaches one above it (a back-arrow fails the test suite instead
of waiting for a review). The table is the one DESIGN.md's layer table
shows.

    check_layers.py SOURCE_DIR      check the project; exit 1 on a breach
    check_layers.py --self-test     show that a planted back-arrow is caught
"""
import os
import re
import sys
import tempfile

# folder -> the folders it may include besides itself.
ALLOWED = {
    "platform": set(),
    "textio": {"platform"},
    "numeric": {"platform", "textio"},
    # The statistics implement the public fit header of the package.
    "statistics": {"package", "numeric", "textio", "platform"},
    "analysis": {"numeric", "textio", "platform"},
    "app": {"analysis", "numeric", "textio", "platform"},
    "tools": {"statistics", "numeric", "textio", "platform"},
    "package": {"numeric", "textio"},
    "python": {"package", "statistics", "numeric", "textio"},
    "bench": {"numeric", "textio", "platform"},
    "fuzz": {"textio", "platform"},
}

# Libraries that never end the process or write to a standard stream may
# include only the headers of the text layer that share that promise.
NON_FATAL_TEXT = {"textio/list_field.h", "textio/series_reader.h", "textio/messages.h"}
NON_FATAL = {"statistics", "package", "python"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".inc")


def breaches(root):
    found = []
    for folder, allowed in sorted(ALLOWED.items()):
        top = os.path.join(root, folder)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    # An installed header names its neighbour folder as ../FOLDER/.
                    while target.startswith("../"):
                        target = target[3:]
                    if "/" not in target:
                        continue  # beside the file itself
                    layer = target.split("/", 1)[0]
                    if layer not in ALLOWED or layer == folder:
                        continue
                    where = os.path.relpath(path, root)
                    if layer not in allowed:
                        found.append(f"{where}: includes {target}: {folder}/ may include "
                                     f"{', '.join(sorted(allowed)) or 'no other layer'}")
                    elif folder in NON_FATAL and layer == "textio" and target not in NON_FATAL_TEXT:
                        found.append(f"{where}: includes {target}: {folder}/ never ends the "
                                     "process, so of the text layer it may include only "
                                     + ", ".join(sorted(NON_FATAL_TEXT)))
    return found


def self_test():
    with tempfile.TemporaryDirectory() as root:
        def plant(path, text):
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        plant("textio/ok.h", '#include "platform/platform.h"\n')
        plant("numeric/ok.cpp", '#include "textio/ok.h"\n#include "numeric/ok.h"\n')
        if breaches(root):
            print("self-test: a tree without a back-arrow was refused:", breaches(root))
            return 1
        plant("textio/back.cpp", '#include "numeric/log_value.h"\n')
        plant("statistics/fatal.cpp", '#include "textio/reports.h"\n')
        found = breaches(root)
        want = ["textio/back.cpp: includes numeric/log_value.h",
                "statistics/fatal.cpp: includes textio/reports.h"]
        if len(found) != 2 or not all(any(f.startswith(w) for f in found) for w in want):
            print("self-test: the planted includes were not both caught:", found)
            return 1
    print("self-test: a planted back-arrow and a fatal include are caught")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = breaches(argv[1])
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layer table")
        return 1
    print("every include keeps to the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
