"""read_series: the values the program loads from a file, bit for bit, and its
refusals with the line, the report number and the program's own report."""

import os
import pathlib
import subprocess
import sys
import threading

import numpy as np
import pytest

import lagsf
import programs
from table_text import table_bytes

PROGRAM = programs.LAGSF
POINTS = 50000


def run_program(folder, name):
    """Runs lagsf on the file `name` in `folder`, asking for 50,000 points (so
    that it reads the whole file and reports how many it found); returns the
    exit status, standard output, the error stream and the table bytes."""
    if PROGRAM is None:
        pytest.skip("LAGSF_PROGRAM is not set")
    table = folder / "table.dat"
    if table.exists():
        table.unlink()
    done = programs.lagsf(folder, [name, str(POINTS), "table.dat"])
    table_file = table.read_bytes() if table.exists() else None
    return done.returncode, done.stdout, done.stderr, table_file


PROMPTS = b" ENDER INPUT FILENAME  \r\n ENTER THE NUMBER OF POINTS IN THE INPUT FILE \r\n" \
          b" ENDER OUTPUT FILENAME\r\n"


def dialogue(count):
    """The program's standard output when it found `count` points."""
    return PROMPTS + f" NUMBER OF POINTS IN THE INPUT-FILENAME  ={count:12d}\r\n".encode() + \
        b" *** START CALCULATIONS ***\r\n"


# Files as users write them, each with the values the rules give.
FILES = {
    "plain": (b"1.5\n-2.25e-3\n  7\n", [1.5, -2.25e-3, 7.0]),
    "blank lines, a null value and a slash":
        (b"1\n\n   \n\t\n,\n/\n2.5\n", [1.0, 0.0, 0.0, 2.5]),
    "logical values": (b"T\n.false.\nTom\n3\n", [-1.0, 0.0, -1.0, 3.0]),
    "repeat counts, one value a line": (b"3*2.5\n4\n3*\n5\n", [2.5, 4.0, 0.0, 5.0]),
    "a Ctrl-Z line ends the series": (b"1\n2\n\x1a\n3\n", [1.0, 2.0]),
    "CR LF lines and no last line end": (b"1.25\r\n2\r\n-3", [1.25, 2.0, -3.0]),
    "the rest of a line is dropped": (b"1.25 7.5\n2,3\n4/5\n", [1.25, 2.0, 4.0]),
    # The last value lies a hair above the halfway point between 1 and the next
    # float: it becomes the halfway double first and then rounds to even, 1.0,
    # where a single correct rounding would give the float above.
    "roundings at the edges of single precision":
        (b"0.1\n3.4028235e38\n1e-45\n16777217\n1.00000005960464477539062500001\n",
         [np.float32(0.1), np.float32(3.4028235e38), np.float32(1e-45), 16777216.0, 1.0]),
    "empty": (b"", []),
}


@pytest.mark.parametrize("content, expected", FILES.values(), ids=FILES.keys())
def test_values_are_those_the_program_loads(tmp_path, content, expected):
    (tmp_path / "series.dat").write_bytes(content)
    x = lagsf.read_series(tmp_path / "series.dat")
    assert x.dtype == np.float32 and x.ndim == 1
    assert x.view(np.uint32).tolist() == np.asarray(expected, dtype=np.float32).view(np.uint32).tolist()

    # The program: the same count, and the table of the same values (the
    # positions it was asked for beyond the file's values are 0.0).
    status, out, err, table_file = run_program(tmp_path, "series.dat")
    assert out == dialogue(len(x))
    padded = np.zeros(POINTS, dtype=np.float32)
    padded[:len(x)] = x
    ln_lag, ln_sum = lagsf.table(lagsf.lag_sums(padded))
    assert table_bytes(ln_lag, ln_sum) == (table_file or b"")
    assert status == (0 if len(ln_lag) == 1000 else 3), err


# A refused value: the line counts every line of the file, blank ones too.
BAD_FILES = {
    "a word": (b"1\nabc\n2\n", 2, 59),
    "after blank lines": (b"1\n\n\n  \nx1\n", 5, 59),
    "beyond single precision": (b"1\n2\n3.5e39\n", 3, 64),
    "a quoted string": (b"1\n'text'\n", 2, 64),
    "on the first line": (b"1..5\n", 1, 59),
}


@pytest.mark.parametrize("content, line, report", BAD_FILES.values(), ids=BAD_FILES.keys())
def test_a_refused_value_names_its_line_and_the_programs_report(tmp_path, content, line, report):
    path = tmp_path / "series.dat"
    path.write_bytes(content)
    with pytest.raises(ValueError) as caught:
        lagsf.read_series(str(path))
    error = caught.value
    assert type(error) is ValueError
    assert (error.line, error.report) == (line, report)
    text = "list-directed I/O syntax error" if report == 59 else "input conversion error"
    assert str(error) == f"{path}: line {line}: {text} (lagsf report {report})"

    # The program ends with the same report, the same line of it, its number
    # as the exit status, and no count.
    status, out, err, table_file = run_program(tmp_path, "series.dat")
    assert status == report
    assert err.rstrip(b"\r\n") == error.report_line.encode()
    assert error.report_line == f"lagsys: severe ({report}): {text}, unit 7, file {path}"
    assert out == PROMPTS and table_file is None


def test_a_file_that_cannot_be_opened_raises_oserror(tmp_path):
    with pytest.raises(FileNotFoundError) as caught:
        lagsf.read_series(tmp_path / "missing.dat")
    assert caught.value.errno == 2 and caught.value.filename == str(tmp_path / "missing.dat")
    assert (caught.value.line, caught.value.report) == (0, 29)
    with pytest.raises(IsADirectoryError):
        lagsf.read_series(tmp_path)
    if os.geteuid() != 0:
        locked = tmp_path / "locked.dat"
        locked.write_text("1\n")
        locked.chmod(0)
        with pytest.raises(PermissionError):
            lagsf.read_series(locked)


@pytest.mark.parametrize("path, error", [(42, TypeError), (None, TypeError), ("a\0b", ValueError)])
def test_what_is_no_path_is_refused(path, error):
    with pytest.raises(error):
        lagsf.read_series(path)


def test_any_length_and_paths_as_str_bytes_or_pathlike(tmp_path):
    # More than the program's 50,000 points: the library takes them all.
    x = (np.arange(120000, dtype=np.float32) - 60000) / 7
    path = tmp_path / "long.dat"
    path.write_text("".join(f"{v!r}\n" for v in x.tolist()))
    for form in (path, str(path), os.fsencode(str(path))):
        assert np.array_equal(lagsf.read_series(form).view(np.uint32), x.view(np.uint32))


def test_files_are_read_on_threads_at_once(tmp_path):
    files = []
    for i in range(4):
        path = tmp_path / f"s{i}.dat"
        path.write_text("".join(f"{v}\n" for v in range(i, 20000 + i)))
        files.append(path)
    results = [None] * len(files)

    def read(i):
        results[i] = lagsf.read_series(files[i])

    threads = [threading.Thread(target=read, args=(i,)) for i in range(len(files))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i, x in enumerate(results):
        assert np.array_equal(x, np.arange(i, 20000 + i, dtype=np.float32))


# ------------------------------------------------------------------ names that are not UTF-8

class BytesPath:
    """An os.PathLike whose path is bytes."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


# Each: how a caller holds a name whose bytes are not UTF-8 (os.listdir of a
# str folder gives it with surrogate escapes), and the filename the error keeps.
NAME_FORMS = {
    "bytes": (lambda b: b, lambda b: b),
    "str with surrogate escapes": (os.fsdecode, os.fsdecode),
    "pathlib.Path": (lambda b: pathlib.Path(os.fsdecode(b)), os.fsdecode),
    "os.PathLike of bytes": (BytesPath, lambda b: b),
}


@pytest.fixture
def latin1_folder(tmp_path):
    """A folder whose name holds the Latin-1 byte of 'é' (not UTF-8)."""
    folder = os.fsencode(tmp_path) + b"/caf\xe9"
    os.mkdir(folder)
    return folder


@pytest.mark.parametrize("form, filename", NAME_FORMS.values(), ids=NAME_FORMS.keys())
def test_names_that_are_not_utf8_are_read_and_reported(latin1_folder, form, filename):
    good = latin1_folder + b"/s\xff.dat"
    with open(good, "wb") as f:
        f.write(b"1.5\n2\n")
    assert lagsf.read_series(form(good)).tolist() == [1.5, 2.0]

    missing = latin1_folder + b"/none\xff.dat"
    with pytest.raises(FileNotFoundError) as caught:
        lagsf.read_series(form(missing))
    assert caught.value.filename == filename(missing)
    assert (caught.value.line, caught.value.report) == (0, 29)

    bad = latin1_folder + b"/bad\xff.dat"
    with open(bad, "wb") as f:
        f.write(b"1\nabc\n")
    with pytest.raises(ValueError) as caught:
        lagsf.read_series(form(bad))
    shown = os.fsdecode(bad)
    assert str(caught.value) == f"{shown}: line 2: list-directed I/O syntax error (lagsf report 59)"
    assert caught.value.report_line == f"lagsys: severe (59): list-directed I/O syntax error, " \
                                       f"unit 7, file {shown}"
    # The name's bytes come back unchanged from the message's text.
    assert os.fsencode(caught.value.report_line.rsplit("file ", 1)[1]) == bad


# ------------------------------------------------------------------ Ctrl-C while a read waits

# Run in a process of its own, which sends itself SIGINT from a timer thread:
# a read that ignored it would hang that process, not the test session.
FIFO_SCRIPT = """
import os, signal, sys, threading
import lagsf
import programs
fifo = sys.argv[1]
writer = sys.argv[2]
os.mkfifo(fifo)
opened = []
if writer == "silent":
    # A writer that opens the FIFO and sends nothing.
    threading.Thread(target=lambda: opened.append(os.open(fifo, os.O_WRONLY)), daemon=True).start()
threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    lagsf.read_series(fifo)
    print("read")
except KeyboardInterrupt:
    print("interrupted")
for fd in opened:
    os.close(fd)
# The next read of a FIFO whose writer sends values works as before.
def write():
    with open(fifo, "w") as f:
        f.write("1.5\\n2\\n")
threading.Thread(target=write).start()
print(lagsf.read_series(fifo).tolist())
"""


@pytest.mark.parametrize("writer", ["none", "silent"])
def test_ctrl_c_ends_a_read_that_waits_on_a_fifo(tmp_path, writer):
    done = subprocess.run([sys.executable, "-c", FIFO_SCRIPT, str(tmp_path / "fifo"), writer],
                          capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "interrupted\n[1.5, 2.0]\n"), done.stderr
