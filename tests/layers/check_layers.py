#!/usr/bin/env python3
"""Checks which folder may include which, and which single headers a folder
may never include, against the tables of DESIGN.md (its section "Layers"),
the one place they are written:

  * every include of a source file, "FOLDER/..." or <FOLDER/...> alike,
    must name its own folder or one its row of the layer table allows, so a
    layer never reaches one above it (a back-arrow fails the test suite
    instead of waiting for a review);
  * the header rules: a folder under "only these of the text layer" takes
    no other header of that layer, and a folder under "never these" none
    of the headers listed there (those that may end the process);
  * the statistics' own layers (DESIGN.md's section "The statistics"): a
    file of statistics/ includes files of its own row or of a row above,
    and every file of statistics/ has a row.

An installed header's <lagsf/...> is package/lagsf/...; a relative
"../FOLDER/..." is FOLDER/...; an include without a folder, or whose first
part is not a folder of the table (<vector>, <boost/...>), is not checked.

    check_layers.py SOURCE_DIR              check the project; exit 1 on a breach
    check_layers.py --self-test SOURCE_DIR  show, on planted files, that a breach
                                            is caught and that DESIGN.md decides
"""
import os
import re
import sys
import tempfile

SOURCES = (".h", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.M)
CODE = re.compile(r"`([^`]+)`")


class DesignError(Exception):
    pass


def table_rows(text, header):
    """The cells of each row of the Markdown table whose header line starts
    with `header`."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(header):
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                rows.append([cell.strip() for cell in row.strip().strip("|").split("|")])
            return rows
    raise DesignError(f"DESIGN.md has no table headed {header!r}")


def read_rules(design_path):
    """(allowed, only, never) from DESIGN.md: folder -> folders it may
    include; folder -> the only headers of a layer it may include (keyed by
    that layer); folder -> headers it may never include."""
    with open(design_path, encoding="utf-8") as f:
        text = f.read()
    allowed = {}
    for cells in table_rows(text, "| Folder | Holds | May include |"):
        folder = CODE.findall(cells[0])
        if len(folder) != 1 or not folder[0].endswith("/"):
            raise DesignError(f"DESIGN.md: a layer row names no folder: {cells[0]!r}")
        allowed[folder[0].rstrip("/")] = cells[-1]
    for folder, cell in allowed.items():
        allowed[folder] = {name.rstrip("/") for name in CODE.findall(cell)
                           if name.rstrip("/") in allowed}
    only, never = {}, {}
    for cells in table_rows(text, "| Header rule | Folders | Headers |"):
        folders = [name.rstrip("/") for name in CODE.findall(cells[1])]
        headers = set(CODE.findall(cells[2]))
        unknown = [name for name in folders if name not in allowed]
        if unknown or not headers:
            raise DesignError(f"DESIGN.md: header rule {cells[0]!r} names no headers or "
                              f"folders outside the layer table: {unknown}")
        for folder in folders:
            if cells[0].startswith("only"):
                for layer in {h.split("/", 1)[0] for h in headers}:
                    only.setdefault(folder, {}).setdefault(layer, set()).update(
                        h for h in headers if h.startswith(layer + "/"))
            elif cells[0].startswith("never"):
                never.setdefault(folder, set()).update(headers)
            else:
                raise DesignError(f"DESIGN.md: a header rule begins with 'only' or 'never', "
                                  f"not {cells[0]!r}")
    order = {}
    for index, cells in enumerate(table_rows(text, "| Layer | Files |")):
        for name in CODE.findall(cells[1]):
            order[os.path.splitext(name)[0]] = index
    return allowed, only, never, order


def statistics_breaches(root, order):
    """Includes of statistics/ that reach a row of its own layer table below
    the including file's, and files that have no row."""
    found = []
    top = os.path.join(root, "statistics")
    for name in sorted(os.listdir(top)) if os.path.isdir(top) else []:
        if not name.endswith(SOURCES):
            continue
        stem = os.path.splitext(name)[0]
        if stem not in order:
            found.append(f"statistics/{name}: has no row in DESIGN.md's layers of the statistics")
            continue
        with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for quoted, angled in INCLUDE.findall(text):
            target = target_of(quoted or None, angled or None)
            if target is None or not target.startswith("statistics/"):
                continue
            used = os.path.splitext(target[len("statistics/"):])[0]
            if order.get(used, -1) > order[stem]:
                found.append(f"statistics/{name}: includes {target}, a layer of the statistics "
                             "below its own")
    return found


def target_of(quoted, angled):
    """The included file as FOLDER/..., or None when it names no folder."""
    target = quoted if quoted is not None else angled
    # An installed header names its neighbour folder as ../FOLDER/.
    while target.startswith("../"):
        target = target[3:]
    if angled is not None and target.startswith("lagsf/"):
        target = "package/" + target
    return target if "/" in target else None


def breaches(root, rules):
    allowed, only, never, order = rules
    found = statistics_breaches(root, order)
    for folder in sorted(allowed):
        top = os.path.join(root, folder)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                where = os.path.relpath(path, root)
                for quoted, angled in INCLUDE.findall(text):
                    target = target_of(quoted or None, angled or None)
                    if target is None:
                        continue
                    layer = target.split("/", 1)[0]
                    if layer not in allowed:
                        continue
                    if target in never.get(folder, ()):
                        found.append(f"{where}: includes {target}, which may end the process; "
                                     f"{folder}/ never includes it")
                    if layer == folder:
                        continue
                    if layer not in allowed[folder]:
                        found.append(f"{where}: includes {target}: {folder}/ may include "
                                     f"{', '.join(sorted(allowed[folder])) or 'no other layer'}")
                    elif layer in only.get(folder, {}) and target not in only[folder][layer]:
                        found.append(f"{where}: includes {target}: of {layer}/ {folder}/ may "
                                     "include only " + ", ".join(sorted(only[folder][layer])))
    return found


def self_test(source_dir):
    with open(os.path.join(source_dir, "DESIGN.md"), encoding="utf-8") as f:
        design = f.read()
    with tempfile.TemporaryDirectory() as root:
        def plant(path, text):
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)

        def check(text):
            plant("DESIGN.md", text)
            return breaches(root, read_rules(os.path.join(root, "DESIGN.md")))

        # Clean: includes of lower layers in both forms, the allowed text
        # headers, system headers that share a name with a folder's start.
        plant("textio/ok.h", '#include "platform/platform.h"\n#include <platform/threads.h>\n')
        plant("numeric/ok.cpp", '#include "textio/ok.h"\n#include <numeric>\n#include "ok.h"\n')
        plant("statistics/results.cpp", '#include <numeric/log_value.h>\n#include <lagsf/fit.h>\n'
                                        '#include "textio/series_reader.h"\n#include <boost/x.hpp>\n'
                                        '#include "statistics/cholesky.h"\n')
        plant("package/lagsf/ok.h", '#include "../textio/list_field.h"\n#include <lagsf/x.h>\n')
        if check(design):
            print("self-test: a tree without a breach was refused:", check(design))
            return 1
        planted = {
            "textio/back.cpp": ('#include "numeric/log_value.h"\n', "includes numeric/log_value.h"),
            "textio/angled.cpp": ("#include <numeric/lag_kernels.h>\n",
                                  "includes numeric/lag_kernels.h: textio/ may include"),
            "numeric/package.cpp": ("#include <lagsf/fit.h>\n",
                                    "includes package/lagsf/fit.h: numeric/ may include"),
            "statistics/line_check.cpp": ('#include "textio/reports.h"\n',
                                     "includes textio/reports.h, which may end the process"),
            "statistics/tail_check.cpp": ("#include <numeric/natural_log.h>\n",
                                   "includes numeric/natural_log.h, which may end the process"),
            "tools/lagfit/log.cpp": ('#include "numeric/natural_log.h"\n',
                                     "includes numeric/natural_log.h, which may end the process"),
            "python/units.cpp": ("#include <textio/units.h>\n",
                                 "includes textio/units.h: of textio/ python/ may include only"),
            "statistics/cholesky.cpp": ('#include "statistics/results.h"\n',
                                        "includes statistics/results.h, a layer of the "
                                        "statistics below"),
            "statistics/unlisted.cpp": ("\n", "has no row in DESIGN.md's layers"),
        }
        for path, (text, _) in planted.items():
            plant(path, text)
        found = check(design)
        for path, (_, want) in planted.items():
            if not any(line.startswith(f"{path}: {want}") for line in found):
                print(f"self-test: {path} was not caught as '{want}':", found)
                return 1
        # The page decides: a row that allows textio/ the numeric layer
        # takes its back-arrows away, a row of the never rule without the
        # logarithm lets the statistics include it.
        allowing = design.replace("| `platform` |\n| `platform/` |",
                                  "| `platform`, `numeric` |\n| `platform/` |", 1)
        if allowing == design:
            print("self-test: DESIGN.md's row of textio/ is not where the self-test expects it")
            return 1
        if any(line.startswith(("textio/back.cpp", "textio/angled.cpp"))
               for line in check(allowing)):
            print("self-test: a change of DESIGN.md's table did not change the verdict")
            return 1
        if any(line.startswith("statistics/tail_check.cpp")
               for line in check(design.replace("`numeric/natural_log.h`, ", "", 1))):
            print("self-test: a change of DESIGN.md's header rule did not change the verdict")
            return 1
        try:
            check(design.replace("| Header rule |", "| Rules |"))
            print("self-test: a DESIGN.md without the header rules was read")
            return 1
        except DesignError:
            pass
    print("self-test: back-arrows, fatal headers and other text headers are caught in both "
          "include forms, so are the statistics' own back-arrows and unlisted files, and "
          "DESIGN.md decides")
    return 0


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "--self-test":
            return self_test(argv[2])
        if len(argv) != 2:
            print(__doc__)
            return 2
        found = breaches(argv[1], read_rules(os.path.join(argv[1], "DESIGN.md")))
    except DesignError as e:
        print(e)
        return 2
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the layer table")
        return 1
    print("every include keeps to the layer table and the header rules")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
