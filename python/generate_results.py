#!/usr/bin/env python3
"""Writes python/lagsf/_results.py, the classes of lagsf.fit's result, from
the C++ result's schema (package/lagsf/fit.h) as the built module gives it
(lagsf._core.result_schema()).

    generate_results.py CORE_MODULE [OUTPUT]

CORE_MODULE is the built extension (build/default/python/lagsf/_core*.so);
OUTPUT defaults to python/lagsf/_results.py beside this script. The test
suite compares the file with the schema, so a field added to the schema
fails it until this is run again.
"""

import importlib.machinery
import importlib.util
import pathlib
import sys
import textwrap

HEADER = '''"""The classes of lagsf.fit's result, one per struct of the C++ result's
schema (package/lagsf/fit.h), each field with its type, unit and meaning.

Written by python/generate_results.py from the schema; do not edit: change
the schema and run the script again (a test compares this file with it).
"""

from __future__ import annotations

import dataclasses
from typing import Any, Dict, NamedTuple, Optional, Tuple

from ._result_methods import ResultMethods

__all__ = [
{names}
]
'''


def load_core(path):
    """The extension at `path`, loaded on its own (not through the package,
    whose __init__ imports the file this script writes)."""
    loader = importlib.machinery.ExtensionFileLoader("_core", str(path))
    spec = importlib.util.spec_from_file_location("_core", str(path), loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def sentence(text):
    return text[:1].upper() + text[1:] + ("" if text.endswith(".") else ".")


def docstring(about, fields, indent="    "):
    lines = textwrap.wrap(about, 84)
    lines += ["", "Attributes", "----------"]
    for f in fields:
        lines.append(f"{f['key']} : {f['type']}")
        meaning = sentence(f["meaning"] + (f" (unit: {f['unit']})" if f["unit"] else ""))
        lines += ["    " + line for line in textwrap.wrap(meaning, 80)]
    body = "\n".join((indent + line).rstrip() for line in lines)
    return f'{indent}"""{body.lstrip()}\n{indent}"""\n'


def class_text(c):
    fields = c["fields"]
    if c["list"]:
        head = f"class {c['name']}(NamedTuple):\n"
    else:
        # The root's repr is the few lines ResultMethods gives.
        base, repr_ = ("(ResultMethods)", ", repr=False") if c["root"] else ("", "")
        head = f"@dataclasses.dataclass(frozen=True{repr_})\nclass {c['name']}{base}:\n"
    lines = []
    for f in fields:
        default = "" if f["repr"] or c["list"] else " = dataclasses.field(repr=False)"
        lines.append(f"    {f['key']}: {f['type']}{default}\n")
    if c["root"]:
        lines.append("    _json: Dict[str, Any] = dataclasses.field(repr=False, compare=False)\n")
        lines.append("    _text: str = dataclasses.field(default=\"\", repr=False, compare=False)\n")
    return head + docstring(c["about"], fields) + "\n" + "".join(lines)


def results_module_text(schema):
    """The text of _results.py for `schema` (result_schema()'s list)."""
    names = "\n".join(textwrap.wrap(", ".join(f'"{c["name"]}"' for c in schema), 84,
                                    initial_indent="    ", subsequent_indent="    "))
    return HEADER.format(names=names) + "".join("\n\n" + class_text(c) for c in schema)


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    output = pathlib.Path(argv[2]) if len(argv) == 3 else \
        pathlib.Path(__file__).resolve().parent / "lagsf" / "_results.py"
    output.write_text(results_module_text(load_core(argv[1]).result_schema()))


if __name__ == "__main__":
    main(sys.argv)
