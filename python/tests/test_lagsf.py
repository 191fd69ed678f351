"""The lagsf module: the program's sums and table values bit for bit, its
argument checks, the GIL released while it runs, its stubs and its install."""

import ast
import ctypes
import ctypes.util
import importlib.metadata
import inspect
import os
import pathlib
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import lagsf
import programs
from table_text import real_field, table_bytes

PROGRAM = programs.LAGSF
HERE = pathlib.Path(__file__).resolve().parent


def random_walk(n, seed):
    steps = np.random.default_rng(seed).standard_normal(n)
    return np.cumsum(steps).astype(np.float32)


def reference_sums(x, max_lag):
    """The evaluation rule term by term: difference, square and sum in double,
    the sum stored to single precision after every term."""
    x = np.asarray(x, dtype=np.float32)
    sums = np.zeros(max_lag, dtype=np.float32)
    for k in range(1, max_lag + 1):
        s = np.float32(0.0)
        for j in range(len(x) - k):
            d = float(x[j + k]) - float(x[j])
            s = np.float32(d * d + float(s))
        sums[k - 1] = s
    return sums


def run_program(folder, series, count):
    """Runs lagsf on `series` (written one value a line) with the entered count,
    as a user does with answers on standard input; returns the exit status and
    the bytes of the table file."""
    if PROGRAM is None:
        pytest.skip("LAGSF_PROGRAM is not set")
    text = "".join(repr(float(v)) + "\n" for v in series)
    (folder / "series.dat").write_text(text)
    done = programs.lagsf(folder, ["series.dat", str(count), "table.dat"])
    return done.returncode, (folder / "table.dat").read_bytes()


# ------------------------------------------------------------------ against the program

def test_sums_equal_the_programs_table_at_50000_points(tmp_path):
    x = random_walk(50000, 13)
    status, table_file = run_program(tmp_path, x, 50000)
    assert status == 0
    sums = lagsf.lag_sums(x)
    assert sums.dtype == np.float32 and sums.shape == (1000,)
    ln_lag, ln_sum = lagsf.table(sums)
    assert len(ln_sum) == 1000
    assert table_bytes(ln_lag, ln_sum) == table_file
    # The same values as float64, as a list: each rounded back to the same float32.
    assert np.array_equal(lagsf.lag_sums(x.astype(np.float64)).view(np.uint32), sums.view(np.uint32))
    assert np.array_equal(lagsf.lag_sums(x.tolist()).view(np.uint32), sums.view(np.uint32))


def test_a_short_series_ends_where_the_programs_table_ends(tmp_path):
    # The program stops at lag 600 (no terms, sum 0) with its SING report.
    x = random_walk(600, 5)
    status, table_file = run_program(tmp_path, x, 600)
    assert status == 3
    ln_lag, ln_sum = lagsf.table(lagsf.lag_sums(x))
    assert len(ln_lag) == 599
    assert table_bytes(ln_lag, ln_sum) == table_file


def test_the_table_text_of_worked_values():
    # The program's own worked fields: a check of the test's formatter.
    cases = {0.0: "  0.0000000E+00", 0.6931472: "  0.6931472    ", 9999999.0: "   9999999.    ",
             1.0e7: "  1.0000000E+07", -0.6931472: " -0.6931472    ", 1.0078125: "   1.007812    ",
             0.0126953125: "  1.2695312E-02", np.inf: " Infinity      ", -23.02585: "  -23.02585    "}
    for value, field in cases.items():
        assert real_field(np.float32(value)) == field


# ------------------------------------------------------------------ the sums themselves

@pytest.mark.parametrize("n, max_lag", [(2, 1), (5, 9), (40, 39), (300, 35), (300, 67), (1001, 3)])
def test_sums_follow_the_evaluation_rule(n, max_lag):
    # float64 input: each value rounded once to float32 before anything else.
    x = np.random.default_rng(n * 1000 + max_lag).standard_normal(n) * 1e3
    assert np.array_equal(lagsf.lag_sums(x, max_lag).view(np.uint32),
                          reference_sums(x, max_lag).view(np.uint32))


def test_worked_sums_and_lags_without_terms():
    assert lagsf.lag_sums([0, 1, 2, 3, 4], max_lag=6).tolist() == [4, 12, 18, 16, 0, 0]
    # The program's file held 1, 2 of an entered 3: position 3 takes part as 0.0.
    assert lagsf.lag_sums([1.0, 2.0, 0.0], max_lag=2).tolist() == [5, 1]
    # No lag of fewer than 2 values has a term: refused, naming the least.
    for short, count in (([], "0 values"), ([7.5], "1 value")):
        with pytest.raises(ValueError, match=rf"^x holds {count}; the lag sums need at least 2$"):
            lagsf.lag_sums(short, max_lag=4)
    assert lagsf.lag_sums([1e20, -1e20], max_lag=1)[0] == np.inf


def test_fewer_lags_give_the_first_sums_of_more():
    x = random_walk(5000, 2)
    all_lags = lagsf.lag_sums(x)
    for max_lag in (1, 7, 999, 1003):
        some = lagsf.lag_sums(x, max_lag=max_lag)
        common = min(max_lag, 1000)
        assert np.array_equal(some[:common].view(np.uint32), all_lags[:common].view(np.uint32))


@pytest.mark.parametrize("x, max_lag, error, message", [
    ("abc", 10, TypeError, r"^x must hold real numbers"),
    ([1 + 2j, 3], 10, TypeError, r"^x must hold real numbers"),
    ([[1, 2], [3, 4]], 10, ValueError, r"^x must be one-dimensional"),
    ([1.0, float("nan"), 2.0], 10, ValueError, r"^x\[1\] is not a finite"),
    ([1.0, 2.0, float("inf")], 10, ValueError, r"^x\[2\] is not a finite"),
    ([1.0, 1e39], 10, ValueError, r"^x\[1\] is not a finite"),  # beyond float32
    ([1.0, 2.0], 0, ValueError, r"^max_lag must be at least 1"),
    ([1.0, 2.0], -5, ValueError, r"^max_lag must be at least 1"),
    ([1.0, 2.0], 2.0, TypeError, r"^max_lag must be an integer"),
    ([1.0, 2.0], "9", TypeError, r"^max_lag must be an integer"),
    ([1.0, 2.0], True, TypeError, r"^max_lag must be an integer"),
    ([1.0, 2.0], 2**70, ValueError, r"^max_lag is out of range"),
])
def test_bad_arguments_raise_naming_the_argument(x, max_lag, error, message):
    with pytest.raises(error, match=message):
        lagsf.lag_sums(x, max_lag=max_lag)


def test_numpy_integers_and_any_array_like_are_taken():
    expected = [4, 12, 18, 16]
    assert lagsf.lag_sums(np.arange(5, dtype=np.int16), np.int64(4)).tolist() == expected
    assert lagsf.lag_sums(range(5), max_lag=4).tolist() == expected
    # A strided view is read as the values it shows.
    assert lagsf.lag_sums(np.arange(10.0)[::2] / 2, max_lag=4).tolist() == expected


def sums_by_lags_at_once(x, max_lag):
    """The evaluation rule with the lags side by side: term j of every lag in
    one numpy step, each sum stored to single precision after every term (far
    quicker than reference_sums for a long series)."""
    x = np.asarray(x, dtype=np.float32).astype(np.float64)
    sums = np.zeros(max_lag, dtype=np.float32)
    lags = np.arange(1, max_lag + 1)
    for j in range(len(x) - 1):
        reach = min(max_lag, len(x) - 1 - j)  # the lags with a term at j
        d = x[j + lags[:reach]] - x[j]
        sums[:reach] = (d * d + sums[:reach].astype(np.float64)).astype(np.float32)
    return sums


def test_long_series_formed_while_signals_are_watched_keep_the_bits():
    # 30,000 points and 1,000 lags: past the size from which the sums are
    # formed on a thread of their own while the caller watches for Ctrl-C.
    x = random_walk(30000, 17)
    sums = lagsf.lag_sums(x)
    assert np.array_equal(sums.view(np.uint32), sums_by_lags_at_once(x, 1000).view(np.uint32))


LAG_SUMS_INTERRUPT_SCRIPT = """
import os, signal, threading, traceback
import numpy as np, lagsf
x = np.cumsum(np.random.default_rng(5).standard_normal(10**7)).astype(np.float32)
threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    # On a fast machine one call can end before the signal comes: call again
    # until it does, and find where the interrupt was raised.
    for _ in range(200):
        lagsf.lag_sums(x)
    print("not interrupted")
except KeyboardInterrupt as stop:
    print("interrupted" if traceback.extract_tb(stop.__traceback__)[-1].name == "lag_sums"
          else "interrupted between the calls")
# Nothing is left held or half-formed: the next call gives the sums.
short = x[:20000]
print(np.array_equal(lagsf.lag_sums(short).view(np.uint32),
                     lagsf.lag_sums(short.copy()).view(np.uint32)))
"""


def test_ctrl_c_stops_the_sums_of_ten_million_points():
    # The sums of 10**7 points take a fifth of a second to seconds; SIGINT,
    # sent by the process to itself from a timer thread, must end the call
    # within a block of lags, raised from inside it.
    done = subprocess.run([sys.executable, "-c", LAG_SUMS_INTERRUPT_SCRIPT], capture_output=True,
                          text=True, timeout=300)
    assert (done.returncode, done.stdout) == (0, "interrupted\nTrue\n"), done.stderr


# ------------------------------------------------------------------ table

def test_table_values_and_its_end_at_the_first_zero_sum():
    ln_lag, ln_sum = lagsf.table(np.array([2.5, 1.05, np.inf, 0.0, 7.0], dtype=np.float32))
    assert ln_lag.dtype == np.float32 and ln_sum.dtype == np.float32
    assert ln_lag.tolist() == [np.float32(np.log(k)) for k in (1.0, 2.0, 3.0)]
    assert ln_sum[0] == np.float32(np.log(np.float64(np.float32(2.5))))
    assert real_field(ln_sum[1]) == "  4.8790120E-02"  # the program's line for a sum of 1.05
    assert ln_sum[2] == np.inf
    assert [len(c) for c in lagsf.table(np.zeros(1000, np.float32))] == [0, 0]


@pytest.mark.parametrize("sums, error, message", [
    ([1.0, float("nan")], ValueError, r"^sums\[1\] \(lag 2\) is NaN"),
    ([-1.0], ValueError, r"^sums\[0\] \(lag 1\) is negative"),
    ([[1.0]], ValueError, r"^sums must be one-dimensional"),
    (["a"], TypeError, r"^sums must hold real numbers"),
    ([], ValueError, r"^sums is empty; a table needs the sum of one lag at least$"),
])
def test_table_refuses_sums_without_a_logarithm(sums, error, message):
    with pytest.raises(error, match=message):
        lagsf.table(sums)


# ------------------------------------------------------------------ threads

def test_the_gil_is_released_while_the_sums_are_formed():
    # While one thread forms the sums of a long series, this thread keeps
    # counting. The switch interval is made so long that a thread holding the
    # GIL keeps it until it blocks or ends: had the call kept the GIL, the
    # count could not move between the worker's two readings of it.
    x = random_walk(2_000_000, 3)
    count = [0]
    readings = []
    finished = threading.Event()

    def work():
        readings.append(count[0])
        lagsf.lag_sums(x)
        readings.append(count[0])
        finished.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    try:
        worker = threading.Thread(target=work)
        worker.start()
        while not finished.is_set():
            count[0] += 1
            if count[0] % 100 == 0:
                time.sleep(0)  # lets the worker take the GIL back once the sums are done
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert readings[1] - readings[0] > 0


def test_threads_at_once_give_the_same_bits():
    from concurrent.futures import ThreadPoolExecutor
    series = [random_walk(20000, seed) for seed in range(6)]
    alone = [lagsf.lag_sums(x) for x in series]
    with ThreadPoolExecutor(max_workers=3) as pool:
        together = list(pool.map(lagsf.lag_sums, series))
    for a, b in zip(alone, together):
        assert np.array_equal(a.view(np.uint32), b.view(np.uint32))


# ------------------------------------------------------------------ the caller's rounding mode

LIBM = ctypes.CDLL(ctypes.util.find_library("m"))
FE_UPWARD, FE_TONEAREST = 0x800, 0  # x86-64's <fenv.h>


def under_upward_rounding(call):
    """call() with the caller's rounding mode upward, and the mode it found
    on its return."""
    assert LIBM.fesetround(FE_UPWARD) == 0
    try:
        return call(), LIBM.fegetround()
    finally:
        LIBM.fesetround(FE_TONEAREST)


WALK64 = np.cumsum(np.random.default_rng(12).standard_normal(20000))  # float64, not float32
# float64 sums, most of them between two float32 values.
SUMS64 = lagsf.lag_sums(WALK64[:3000]).astype(np.float64) * (1 + 2.0**-30)


@pytest.mark.parametrize("what, call", [
    # 2,000 values: the sums on the calling thread; 20,000 over 1,000 lags:
    # on a thread of their own, watched for Ctrl-C.
    ("short sums", lambda: lagsf.lag_sums(WALK64[:2000], 1000)),
    ("long sums", lambda: lagsf.lag_sums(WALK64, 1000)),
    ("table", lambda: lagsf.table(SUMS64)),
    ("fit", lambda: lagsf.fit(SUMS64, points=3000, resamples=10).to_dict()),
])
def test_the_callers_rounding_mode_changes_no_bit_and_comes_back(what, call):
    # Float64 values are rounded to float32 as the program rounds them, to
    # nearest, whatever mode the caller set; the caller's mode comes back.
    if what == "fit" and not hasattr(lagsf._core, "fit"):
        pytest.skip("the module was built without lagfit")
    expected = call()
    got, mode = under_upward_rounding(call)
    assert mode == FE_UPWARD
    if what == "fit":
        assert got == expected
    else:
        for a, b in zip(np.atleast_2d(got), np.atleast_2d(expected)):
            assert np.array_equal(np.asarray(a).view(np.uint32), np.asarray(b).view(np.uint32))


# ------------------------------------------------------------------ stubs and install

def test_the_stubs_name_every_public_function():
    # The compiled part's stubs name each of its functions; the package's
    # functions are typed in __init__.py itself.
    core = lagsf._core
    stub = ast.parse((HERE.parent / "lagsf" / "_core.pyi").read_text())
    in_stub = {node.name for node in stub.body if isinstance(node, ast.FunctionDef)}
    in_module = {name for name in dir(core)
                 if not name.startswith("_") and callable(getattr(core, name))}
    # A module built without lagfit (LAGSF_BUILD_TOOLS=OFF) has no fit.
    assert in_stub - ({"fit"} if not hasattr(core, "fit") else set()) == in_module
    assert lagsf.kernel() in ("reference", "avx2", "avx512")
    assert str(inspect.signature(lagsf.lag_sums)).startswith(
        "(x: 'npt.ArrayLike', max_lag: 'int' = 1000, *, threads: 'Optional[int]' = None)")


def test_cmake_install_puts_a_package_python_finds(tmp_path):
    build = os.environ.get("LAGSF_BUILD_DIR")
    if build is None:
        pytest.skip("LAGSF_BUILD_DIR is not set")
    subprocess.run(["cmake", "--install", build, "--prefix", str(tmp_path), "--component", "python"],
                   check=True, capture_output=True)
    installed = list(tmp_path.glob("lib/python3*/dist-packages/lagsf/_core*.so"))
    assert len(installed) == 1
    package = installed[0].parent
    for name in ("__init__.py", "py.typed", "_core.pyi"):
        assert (package / name).is_file()
    site = package.parent
    assert (site / f"lagsf-{lagsf.__version__}.dist-info" / "METADATA").is_file()
    env = dict(os.environ, PYTHONPATH=str(site))
    done = subprocess.run(
        [sys.executable, "-c", "import importlib.metadata, lagsf; "
         "print(lagsf.__file__, importlib.metadata.version('lagsf'), lagsf.lag_sums([0, 1, 3], 2))"],
        env=env, cwd=tmp_path, capture_output=True, text=True, check=True)
    assert done.stdout.startswith(str(package / "__init__.py") + f" {lagsf.__version__} ")
    assert done.stdout.rstrip().endswith("[5. 9.]")
