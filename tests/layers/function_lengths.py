#!/usr/bin/env python3
"""The length of every function in the given folders, in lines of code.

A line of code is a line that holds something besides white space and
comments; a Python docstring does not count, nor do the inner lines of a
table (a C++ braced initializer that holds no statement, a Python literal
of constants), which read as data rather than steps. A function's lines
include those of the lambdas and nested functions inside it.

    function_lengths.py ROOT --limit 80 FOLDER...   fail on any function
                                                     over the limit
    function_lengths.py ROOT --list FOLDER...        every function, longest
                                                     first
    function_lengths.py --self-test                  the counter on planted
                                                     sources

--allow FILE:NAME passes over one function (a piece of work in hand
elsewhere); an --allow that names no function over the limit fails, so the
list cannot outlive its reason. --hold PATTERN (a path pattern, as in
fnmatch) counts the functions of the files it matches and lists those over
the limit without failing: files that are being rewritten, whose functions
are split once the rewrite is in; a --hold that holds nothing is named so
that it can be dropped.
"""

import argparse
import ast
import fnmatch
import os
import re
import signal
import sys
import tempfile

CPP_ENDINGS = (".cpp", ".h", ".cc", ".hpp")


def strip_cpp(text):
    """The text with comments blanked and string and character literals
    emptied, every newline kept, so that line numbers stay and no brace or
    semicolon inside a literal is seen. Preprocessor lines are blanked."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                # A digit separator (1'000'000).
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


SCOPE_HEAD = re.compile(
    r"^(template\s*<.*>\s*)?((inline|export)\s+)?(namespace|class|struct|union|enum|extern)\b")
INIT_LIST = re.compile(r"\)\s*(const\s*)?(noexcept\s*)?:(?!:)")


def top_level_equals_before_paren(head):
    """True when the head assigns before it calls: `T x = {` or
    `auto f = [] (...) {`, an initializer rather than a definition."""
    depth = 0
    for k, c in enumerate(head):
        if c in "<([":
            if c == "(" and depth == 0:
                return False
            depth += 1
        elif c in ">)]":
            depth = max(depth - 1, 0)
        elif c == "=" and depth == 0:
            before = head[:k].rstrip()
            after = head[k + 1:k + 2]
            if after == "=" or before.endswith(("operator", "=", "!", "<", ">")):
                continue
            return True
    return False


def function_name(head):
    """The name before the parameter list of a definition's head."""
    m = re.search(r"([~\w:]+(?:operator\s*\S+?)?)\s*\(", head)
    return m.group(1) if m else head.strip()[:40]


def cpp_functions(text):
    """(name, first line, last line, lines of code) of every function
    defined in the text, at namespace or class scope."""
    code = strip_cpp(text)
    lines = code.split("\n")
    functions = []
    # Each open brace: [kind, line, head start line, name, semicolons seen]
    stack = []
    head, head_line = "", None
    tables = []  # (first line, last line) of the tables inside functions
    line = 1

    def in_function():
        return any(entry[0] == "func" for entry in stack)

    for c in code:
        if c == "\n":
            line += 1
            head += " "
            continue
        top = stack[-1][0] if stack else "scope"
        if c == "{":
            h = " ".join(head.split())
            if top in ("func", "block", "table", "init"):
                # A table inside a function: an initializer after `=` or a
                # name, checked for statements when it closes.
                kind = "table" if re.search(r"(=|\w|\])\s*$", h) and top != "init" else "block"
                if top == "table":
                    kind = "table"
                stack.append([kind, line, head_line, "", 0])
                head, head_line = "", None
                continue
            if SCOPE_HEAD.match(h):
                kind = "scope"
            elif INIT_LIST.search(h) and re.search(r"[\w>]\s*$", h):
                # A member initializer in a constructor's list: the head goes on.
                stack.append(["init", line, head_line, "", 0])
                head += "{"
                continue
            elif "(" in h and not top_level_equals_before_paren(h):
                kind = "func"
            else:
                kind = "block"
            stack.append([kind, line, head_line if head_line else line, function_name(h), 0])
            head, head_line = "", None
            continue
        if c == "}":
            if not stack:
                head, head_line = "", None
                continue
            kind, first, start, name, semis = stack.pop()
            if kind == "init":
                head += "}"
                continue
            if kind == "func":
                functions.append([name, start, line])
            elif kind == "table" and semis == 0 and line > first + 1 and in_function():
                tables.append((first + 1, line - 1))
            if kind == "table" and stack and stack[-1][0] == "table":
                stack[-1][4] += semis
            head, head_line = "", None
            continue
        if c == ":" and top == "scope" and re.fullmatch(r"\s*(public|private|protected)\s*", head):
            head, head_line = "", None
            continue
        if c == ";":
            for entry in stack:
                if entry[0] == "table":
                    entry[4] += 1
            head, head_line = "", None
            continue
        if not c.isspace() and head_line is None:
            head_line = line
        head += c

    # Inner lines of a table that holds no statement do not count.
    data_lines = set()
    for first, last in tables:
        data_lines.update(range(first, last + 1))
    result = []
    for name, start, end in functions:
        count = sum(1 for k in range(start, end + 1)
                    if lines[k - 1].strip() and k not in data_lines)
        result.append((name, start, end, count))
    return result


def is_constant_literal(node):
    if isinstance(node, ast.Constant):
        return True
    if isinstance(node, (ast.List, ast.Tuple, ast.Set)):
        return all(is_constant_literal(e) for e in node.elts)
    if isinstance(node, ast.Dict):
        return all(k is None or is_constant_literal(k) for k in node.keys) and all(
            is_constant_literal(v) for v in node.values)
    if isinstance(node, ast.UnaryOp):
        return is_constant_literal(node.operand)
    return False


def python_functions(text):
    """(name, first line, last line, lines of code) of every function and
    method (nested functions counted in the one around them)."""
    tree = ast.parse(text)
    source_lines = text.split("\n")
    # Lines that hold code: tokens other than comments.
    import io
    import tokenize
    code_lines = set()
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        if token.type in (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT,
                          tokenize.DEDENT, tokenize.ENDMARKER):
            continue
        code_lines.update(range(token.start[0], token.end[0] + 1))
    result = []

    def visit(node, inside_function):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef)):
                if not inside_function:
                    result.append(measure(child))
                visit(child, True)
            else:
                visit(child, inside_function)

    def measure(fn):
        first = min([fn.lineno] + [d.lineno for d in fn.decorator_list])
        skip = set()
        for node in ast.walk(fn):
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)) and node.body:
                doc = node.body[0]
                if (isinstance(doc, ast.Expr) and isinstance(doc.value, ast.Constant)
                        and isinstance(doc.value.value, str)):
                    skip.update(range(doc.lineno, doc.end_lineno + 1))
            if isinstance(node, (ast.Assign, ast.AnnAssign)) and node.value is not None:
                if is_constant_literal(node.value) and node.value.end_lineno > node.value.lineno:
                    skip.update(range(node.value.lineno + 1, node.value.end_lineno))
        count = sum(1 for k in range(first, fn.end_lineno + 1)
                    if k in code_lines and k not in skip and source_lines[k - 1].strip())
        return (fn.name, first, fn.end_lineno, count)

    visit(tree, False)
    return result


def measure_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if path.endswith(".py"):
        return python_functions(text)
    return cpp_functions(text)


def source_files(root, folders):
    for folder in folders:
        base = os.path.join(root, folder)
        for directory, subdirs, files in os.walk(base):
            subdirs[:] = sorted(d for d in subdirs if not d.startswith((".", "__pycache__")))
            for name in sorted(files):
                if name.endswith(CPP_ENDINGS) or name.endswith(".py"):
                    yield os.path.join(directory, name)


def run(root, folders, limit, allowed, listing, held=()):
    rows = []
    for path in source_files(root, folders):
        relative = os.path.relpath(path, root)
        for name, first, last, count in measure_file(path):
            rows.append((count, relative, first, name))
    rows.sort(key=lambda r: (-r[0], r[1], r[2]))
    if listing:
        for count, relative, first, name in rows:
            print(f"{count:5d}  {relative}:{first}  {name}")
        return 0
    failures = 0
    used = set()
    holding = set()
    for count, relative, first, name in rows:
        if count <= limit:
            continue
        key = f"{relative}:{name}"
        if key in allowed:
            used.add(key)
            print(f"allowed: {relative}:{first} {name}: {count} lines of code")
            continue
        patterns = [p for p in held if fnmatch.fnmatchcase(relative, p)]
        if patterns:
            holding.update(patterns)
            print(f"held: {relative}:{first} {name}: {count} lines of code (being rewritten)")
            continue
        failures += 1
        print(f"{relative}:{first}: {name} has {count} lines of code, more than {limit}")
    for key in sorted(set(allowed) - used):
        failures += 1
        print(f"--allow {key} names no function over {limit} lines: drop it")
    for pattern in sorted(set(held) - holding):
        print(f"--hold {pattern} holds no function over {limit} lines: it can be dropped")
    print(f"{len(rows)} functions in {', '.join(folders)}; "
          f"{failures} over {limit} lines of code" if failures else
          f"{len(rows)} functions in {', '.join(folders)}; none over {limit} lines of code")
    return 1 if failures else 0


def self_test():
    """The counter on planted sources: each case a source, the function the
    counter must find and its count."""
    long_body = "".join(f"  x += {k};\n" for k in range(81))
    cases = [
        ("a plain function", "a.cpp", "int f(int x) {\n" + long_body + "  return x;\n}\n",
         {"f": 84}),
        ("comments and blank lines do not count", "b.cpp",
         "int f() {\n  // a comment\n\n  /* two\n  lines */\n  return 1;\n}\n", {"f": 3}),
        ("a brace in a string or comment is not a scope", "c.cpp",
         'void f() {\n  g("{");  // }\n  h(\'}\');\n  k(R"x({)x");\n}\nvoid g() {\n}\n',
         {"f": 5, "g": 2}),
        ("a member function in a class in a namespace", "d.h",
         "namespace n {\nclass C {\n public:\n  int m() const {\n    return 1;\n  }\n};\n}\n",
         {"m": 3}),
        ("a constructor with braced member initializers", "e.cpp",
         "C::C(int a) : a_(a), b_{a, 2} {\n  go();\n}\n", {"C::C": 3}),
        ("a lambda counts in its function", "f.cpp",
         "void f() {\n  auto g = [] {\n    return 1;\n  };\n  g();\n}\n", {"f": 6}),
        ("a table of data counts as its first and last lines", "g.cpp",
         "void f() {\n  static const int t[] = {\n" + "    1, 2,\n" * 90 + "  };\n  use(t);\n}\n",
         {"f": 5}),
        ("a table of lambdas is code", "h.cpp",
         "void f() {\n  const std::vector<F> t = {\n" + "    [] { return 1; },\n" * 3 +
         "  };\n}\n", {"f": 7}),
        ("a namespace-scope table is no function", "i.cpp",
         "const std::vector<C> kCases = {\n  {1, f(2)},\n};\nint g() {\n  return 0;\n}\n",
         {"g": 3}),
        ("a Python function without its docstring and comments", "j.py",
         'def f(x):\n    """Two\n    lines."""\n    # a comment\n\n    return x\n', {"f": 2}),
        ("a Python method, its nested function and a constant table", "k.py",
         "class A:\n    def m(self):\n        def inner():\n            return 1\n"
         "        table = [\n            1,\n            2,\n        ]\n        return inner()\n",
         {"m": 6}),
    ]
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for what, name, source, expected in cases:
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(source)
            found = {n: count for n, _, _, count in measure_file(path)}
            if found != expected:
                failed += 1
                print(f"FAIL {what}: found {found}, expected {expected}")
        # The limit: a function over it fails the run, unless allowed; an
        # allowance for no long function fails too.
        os.makedirs(os.path.join(folder, "src"))
        with open(os.path.join(folder, "src", "long.cpp"), "w") as f:
            f.write(cases[0][2])
        verdicts = [
            (run(folder, ["src"], 80, set(), False), 1),
            (run(folder, ["src"], 84, set(), False), 0),
            (run(folder, ["src"], 80, {"src/long.cpp:f"}, False), 0),
            (run(folder, ["src"], 84, {"src/long.cpp:f"}, False), 1),
            (run(folder, ["src"], 80, set(), False, ["src/lo*.cpp"]), 0),
            (run(folder, ["src"], 80, set(), False, ["src/other.*"]), 1),
            (run(folder, ["src"], 84, set(), False, ["src/other.*"]), 0),
        ]
        for k, (got, want) in enumerate(verdicts):
            if got != want:
                failed += 1
                print(f"FAIL verdict {k}: exit {got}, expected {want}")
    print("self-test: " + ("all cases pass" if not failed else f"{failed} failed"))
    return 1 if failed else 0


def main():
    # A listing cut short by its reader (| head) ends quietly.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("root", nargs="?")
    parser.add_argument("folders", nargs="*")
    parser.add_argument("--limit", type=int, default=80)
    parser.add_argument("--allow", action="append", default=[])
    parser.add_argument("--hold", action="append", default=[])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_intermixed_args()
    if args.self_test:
        return self_test()
    if not args.root or not args.folders:
        parser.error("ROOT and at least one FOLDER are needed")
    return run(args.root, args.folders, args.limit, set(args.allow), args.list, args.hold)


if __name__ == "__main__":
    sys.exit(main())
