"""structure_functions: S_q(k) of every order against numpy's mean over the
pairs that remain, gaps as NaN, the signed odd orders, the shape and types of
the result, the argument checks, the GIL released while it runs and Ctrl-C
during a long call."""

import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import lagsf


def random_walk(n, seed, dtype=np.float64):
    return np.cumsum(np.random.default_rng(seed).standard_normal(n)).astype(dtype)


def reference(y, gaps, orders, max_lag, signed=False):
    """S_q(k) and P(k) of the gap-free series y with every pair that touches
    an index in `gaps` removed by hand: numpy's mean over the pairs left."""
    y = np.asarray(y, dtype=np.float64)
    gap = np.zeros(len(y), dtype=bool)
    gap[list(gaps)] = True
    values = np.full((len(orders), max_lag), np.nan)
    pairs = np.zeros(max_lag, dtype=np.int64)
    for k in range(1, min(max_lag, len(y) - 1) + 1):
        keep = ~(gap[k:] | gap[:-k])
        d = (y[k:] - y[:-k])[keep]
        pairs[k - 1] = len(d)
        if len(d) == 0:
            continue
        for i, q in enumerate(orders):
            values[i, k - 1] = np.mean(d ** q if signed and q % 2 == 1 else np.abs(d) ** q)
    return values, pairs


def with_gaps(y, gaps):
    x = np.array(y, dtype=np.float64)
    x[list(gaps)] = np.nan
    return x


# ------------------------------------------------------------------ the values

def test_worked_values_with_a_gap():
    # Lag 1: pairs (0,1) (1,2); lag 2: (0,2) (2,4); lag 3: (1,4); lag 4:
    # (0,4); lags 5 and 6 have none.
    values, pairs = lagsf.structure_functions([0, 1, 3, np.nan, 4], [1, 2], max_lag=6)
    nan = np.nan
    np.testing.assert_array_equal(values, [[1.5, 2, 3, 4, nan, nan], [2.5, 5, 9, 16, nan, nan]])
    assert pairs.tolist() == [2, 2, 1, 1, 0, 0]


def test_every_kind_of_order_against_numpy():
    # Whole orders from the one pass by multiplication (up to 8), others by
    # pow, in any order, repeated, and a whole order past 8 (pow too).
    y = random_walk(3000, 1)
    orders = [6, 0.5, 1, 2, 2.5, 3, 8, 1.0, 9, 0.1]
    values, pairs = lagsf.structure_functions(y, orders, max_lag=120)
    expected, expected_pairs = reference(y, [], orders, 120)
    np.testing.assert_allclose(values, expected, rtol=1e-12, atol=0)
    assert pairs.tolist() == expected_pairs.tolist() == [3000 - k for k in range(1, 121)]
    assert np.array_equal(values[2], values[7])  # q = 1 asked twice


# Each: the gaps of a 400-point walk.
GAPS = {
    "the first and the last value": [0, 399],
    "runs at both ends": [0, 1, 2, 3, 396, 397, 398, 399],
    "adjacent gaps inside": [50, 51, 52, 200, 201],
    "scattered single gaps": [7, 19, 20, 150, 151, 152, 153, 260, 333],
    "a run longer than the largest lag": list(range(100, 180)),
    "every other value: lag 1 has no pair left": list(range(1, 400, 2)),
}


@pytest.mark.parametrize("gaps", GAPS.values(), ids=GAPS.keys())
def test_gaps_give_the_mean_over_the_pairs_that_remain(gaps):
    y = random_walk(400, 2)
    orders = [0.5, 1, 2, 3, 4.5, 6]
    values, pairs = lagsf.structure_functions(with_gaps(y, gaps), orders, max_lag=60)
    expected, expected_pairs = reference(y, gaps, orders, 60)
    assert pairs.tolist() == expected_pairs.tolist()
    assert pairs[0] < 399
    # NaN exactly where a lag has no pair left, numpy's mean elsewhere.
    assert np.array_equal(np.isnan(values), np.isnan(expected))
    np.testing.assert_allclose(values, expected, rtol=1e-12, atol=0)


def test_a_series_of_gaps_has_no_pair_and_a_too_short_one_is_refused():
    for x in ([np.nan] * 50, [1.0, np.nan, np.nan, np.nan]):
        values, pairs = lagsf.structure_functions(x, [1, 2.5], max_lag=4)
        assert values.shape == (2, 4) and np.isnan(values).all()
        assert pairs.tolist() == [0, 0, 0, 0]
    for x, count in (([], "0 values"), ([5.0], "1 value")):
        with pytest.raises(ValueError, match=rf"^x holds {count}; the lag sums need at least 2$"):
            lagsf.structure_functions(x, [1, 2.5], max_lag=4)
    # The default lags are lag_sums' 1,000.
    assert lagsf.structure_functions([0.0, 1.0, 3.0], [2]).values.shape == (1, 1000)


def test_fewer_lags_give_the_first_columns_of_more_bit_for_bit():
    # 200,000 points: 1,000 lags are shared out among threads, 5 are formed
    # on the calling thread; lags past the series are NaN columns.
    x = with_gaps(random_walk(200_000, 3), [0, 999, 1000, 150_000])
    orders = [1, 2, 3.5]
    many = lagsf.structure_functions(x, orders, max_lag=1000)
    few = lagsf.structure_functions(x, orders, max_lag=5)
    assert np.array_equal(few.values.view(np.uint64), many.values[:, :5].view(np.uint64))
    assert np.array_equal(few.pairs, many.pairs[:5])
    short = x[:300]
    exact = lagsf.structure_functions(short, orders, max_lag=299)
    past = lagsf.structure_functions(short, orders, max_lag=10**6)
    assert past.values.shape == (3, 10**6) and past.pairs.shape == (10**6,)
    assert np.array_equal(past.values[:, :299].view(np.uint64), exact.values.view(np.uint64))
    assert np.isnan(past.values[:, 299:]).all() and not past.pairs[299:].any()


def test_float32_integer_and_strided_input_are_their_float64_values():
    x32 = random_walk(2000, 4, np.float32)
    x32[[10, 11, 500]] = np.nan
    as64 = lagsf.structure_functions(x32.astype(np.float64), [1, 2.5], max_lag=50)
    as32 = lagsf.structure_functions(x32, [1, 2.5], max_lag=50)
    assert np.array_equal(as32.values.view(np.uint64), as64.values.view(np.uint64))
    assert np.array_equal(as32.pairs, as64.pairs)
    # Integers, a list and a strided view of the same values.
    ints = np.arange(0, 40, 3, dtype=np.int16) ** 2
    expected = lagsf.structure_functions(ints.astype(np.float64), (1, 2), max_lag=5)
    for x in (ints, ints.tolist(), np.repeat(ints, 2)[::2]):
        got = lagsf.structure_functions(x, np.array([1, 2]), max_lag=5)
        assert np.array_equal(got.values, expected.values) and np.array_equal(got.pairs,
                                                                              expected.pairs)


def test_signed_odd_orders_keep_the_sign_of_the_differences():
    # Steps skewed to the right: the signed third order of the first lags is
    # positive, and the mirrored series gives its negative exactly; even
    # orders are unsigned.
    steps = np.random.default_rng(5).exponential(size=5000) - 1.0
    x = with_gaps(np.cumsum(steps), [0, 2500, 2501])
    orders = [1, 2, 3, 4, 5]
    signed = lagsf.structure_functions(x, orders, max_lag=40, signed=True)
    plain = lagsf.structure_functions(x, orders, max_lag=40)
    expected, pairs = reference(np.nan_to_num(x), [0, 2500, 2501], orders, 40, signed=True)
    np.testing.assert_allclose(signed.values, expected, rtol=1e-10, atol=1e-12)
    assert np.array_equal(signed.pairs, pairs)
    assert (signed.values[2, :5] > 0).all()
    mirrored = lagsf.structure_functions(-x, orders, max_lag=40, signed=True)
    assert np.array_equal(mirrored.values[[0, 2, 4]], -signed.values[[0, 2, 4]])
    assert np.array_equal(signed.values[[1, 3]], plain.values[[1, 3]])
    assert np.array_equal(mirrored.values[[1, 3]], plain.values[[1, 3]])


# ------------------------------------------------------------------ the result

def test_the_result_is_a_named_tuple_of_float64_values_and_int64_counts():
    result = lagsf.structure_functions(random_walk(100, 6), [1, 2, 3], max_lag=7)
    assert isinstance(result, lagsf.StructureFunctions) and isinstance(result, tuple)
    assert result._fields == ("values", "pairs")
    values, pairs = result
    assert values is result.values and pairs is result.pairs
    assert (values.dtype, values.shape, values.flags.c_contiguous) == (np.float64, (3, 7), True)
    assert (pairs.dtype, pairs.shape) == (np.int64, (7,))
    assert result.lags.tolist() == list(range(1, 8)) and result.lags.dtype == np.int64
    # No order: the pair counts alone.
    none = lagsf.structure_functions(random_walk(100, 6), [], max_lag=3)
    assert none.values.shape == (0, 3) and none.pairs.tolist() == [99, 98, 97]


@pytest.mark.parametrize("x, orders, max_lag, keywords, error, message", [
    ([1.0, np.inf, 2.0], [1], 2, {}, ValueError, r"^x\[1\] is infinite; only NaN marks a gap$"),
    ([1.0, 2.0, -np.inf], [1], 2, {}, ValueError, r"^x\[2\] is infinite"),
    ("abc", [1], 2, {}, TypeError, r"^x must hold real numbers"),
    ([1 + 2j, 3], [1], 2, {}, TypeError, r"^x must hold real numbers"),
    ([[1.0, 2.0]], [1], 2, {}, ValueError, r"^x must be one-dimensional, not of shape \(1, 2\)"),
    ([1.0, 2.0], [1, 0], 2, {}, ValueError,
     r"^orders\[1\] must be a positive finite number, not 0$"),
    ([1.0, 2.0], [-2], 2, {}, ValueError, r"^orders\[0\] must be a positive finite number, not -2"),
    ([1.0, 2.0], [np.nan], 2, {}, ValueError, r"^orders\[0\] must be .*, not nan$"),
    ([1.0, 2.0], [1, np.inf], 2, {}, ValueError, r"^orders\[1\] must be .*, not inf$"),
    ([1.0, 2.0], 2, 2, {}, TypeError, r"^orders must be a sequence of numbers .*, not int$"),
    ([1.0, 2.0], "12", 2, {}, TypeError, r"^orders must be a sequence of numbers .*, not str$"),
    ([1.0, 2.0], np.float64(2), 2, {}, TypeError, r"^orders must be a sequence .*, not float64$"),
    ([1.0, 2.0], {1, 2}, 2, {}, TypeError, r"^orders must be a sequence .*, not set$"),
    ([1.0, 2.0], ["a"], 2, {}, TypeError, r"^orders must hold real numbers"),
    ([1.0, 2.0], [True], 2, {}, TypeError, r"^orders must hold real numbers, not .*bool"),
    ([1.0, 2.0], [[1, 2]], 2, {}, ValueError, r"^orders must be one-dimensional"),
    ([1.0, 2.0], np.arange(17) + 0.5, 2, {}, ValueError,
     r"^orders hold 17 distinct orders other than the whole orders 1 to 8; at most 16"),
    ([1.0, 2.0], [1], 0, {}, ValueError, r"^max_lag must be at least 1, not 0$"),
    ([1.0, 2.0], [1], 2**31, {}, ValueError, r"^max_lag must be at most 2147483647"),
    ([1.0, 2.0], [1], 2.0, {}, TypeError, r"^max_lag must be an integer, not float$"),
    ([1.0, 2.0], [1, 2.5], 2, {"signed": True}, ValueError,
     r"^signed=True: orders\[1\] is 2.5; signed means are formed for the whole orders 1 to 8"),
    ([1.0, 2.0], [9], 2, {"signed": True}, ValueError, r"^signed=True: orders\[0\] is 9;"),
])
def test_bad_arguments_raise_naming_the_argument(x, orders, max_lag, keywords, error, message):
    with pytest.raises(error, match=message):
        lagsf.structure_functions(x, orders, max_lag, **keywords)


def test_sixteen_other_orders_are_taken():
    orders = np.arange(16) + 0.5
    values, _ = lagsf.structure_functions(random_walk(50, 7), np.r_[orders, orders, 1, 2], 3)
    assert values.shape == (34, 3) and not np.isnan(values).any()


# ------------------------------------------------------------------ threads

def test_the_gil_is_released_while_the_structure_functions_are_formed():
    # As for lag_sums: with a switch interval of 30 s a thread that held the
    # GIL through the call would keep this thread from counting meanwhile.
    x = random_walk(1_000_000, 8)
    count = [0]
    readings = []
    finished = threading.Event()

    def work():
        readings.append(count[0])
        lagsf.structure_functions(x, [1, 2, 3], max_lag=500)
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
                time.sleep(0)
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert readings[1] - readings[0] > 0


# ------------------------------------------------------------------ Ctrl-C

# Run in a process of its own, which sends itself SIGINT from a timer thread
# while the structure functions of orders by pow are formed (2 * 10**6
# values and lags 1..1000: many seconds of work on every core). The call
# must end with KeyboardInterrupt within the stretches under way, leave no
# thread behind, and the next call must give whole results.
STRUCTURE_INTERRUPT_SCRIPT = """
import os, signal, threading, time
import numpy as np, lagsf

def tasks():
    return len(os.listdir("/proc/self/task"))

x = np.cumsum(np.random.default_rng(5).standard_normal(2 * 10**6))
before = tasks()
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
timer = threading.Timer(0.3, interrupt)
timer.start()
try:
    lagsf.structure_functions(x, [0.5, 1.5, 2.5], max_lag=1000)
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted within 5 s:", time.monotonic() - sent[0] < 5)
timer.join()
# The timer's own thread may take a moment to leave the task list.
deadline = time.monotonic() + 5
while tasks() > before and time.monotonic() < deadline:
    time.sleep(0.01)
print("threads left:", tasks() - before)
short = x[:3000]
values, _ = lagsf.structure_functions(short, [1, 2.5], max_lag=20)
print(np.array_equal(values, lagsf.structure_functions(short.copy(), [1, 2.5], max_lag=20)[0]))
"""


def test_ctrl_c_stops_long_structure_functions_and_leaves_no_thread():
    done = subprocess.run([sys.executable, "-c", STRUCTURE_INTERRUPT_SCRIPT], capture_output=True,
                          text=True, timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (
        0, "interrupted within 5 s: True\nthreads left: 0\nTrue\n", "")


# Signals are handled on the main thread only: a call on another thread is
# not stopped by them and gives its whole result, while the main thread,
# waiting for it, gets the KeyboardInterrupt.
OTHER_THREAD_SCRIPT = """
import os, signal, threading, time
import numpy as np, lagsf
x = np.cumsum(np.random.default_rng(9).standard_normal(200_000))
started = threading.Event()
outcome = []
def work():
    started.set()
    try:
        outcome.append(lagsf.structure_functions(x, [0.5, 2], max_lag=500))
    except BaseException as error:
        outcome.append(error)
worker = threading.Thread(target=work)
worker.start()
started.wait()
time.sleep(0.05)
try:
    os.kill(os.getpid(), signal.SIGINT)
    worker.join()
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted")
worker.join()
values, pairs = outcome[0]
print(type(outcome[0]).__name__, np.isnan(values).any(), pairs[-1] == len(x) - 500)
"""


def test_called_from_another_thread_the_call_runs_on_and_the_main_thread_is_interrupted():
    done = subprocess.run([sys.executable, "-c", OTHER_THREAD_SCRIPT], capture_output=True,
                          text=True, timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (
        0, "interrupted\nStructureFunctions False True\n", "")
