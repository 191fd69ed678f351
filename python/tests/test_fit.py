"""fit: what lagfit --json gives on the program's table (FitResult.to_dict()),
for the same options; and lagfit's refusals as exceptions."""

import math
import os
import pathlib
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pytest

import lagsf
import programs

PROGRAM = programs.LAGSF
LAGFIT = programs.LAGFIT

if not hasattr(lagsf._core, "fit"):
    pytest.skip("the module was built without lagfit", allow_module_level=True)


def walk(n, seed):
    return np.cumsum(np.random.default_rng(seed).standard_normal(n)).astype(np.float32)


@pytest.fixture(scope="module")
def runs(tmp_path_factory):
    """Two series files and the tables the real lagsf wrote for them: 5,000
    points (a full table) and 600 (the table ends at lag 599)."""
    if PROGRAM is None or LAGFIT is None:
        pytest.skip("LAGSF_PROGRAM or LAGFIT_PROGRAM is not set")
    folder = tmp_path_factory.mktemp("runs")
    made = {}
    for n, seed in ((5000, 21), (600, 4)):
        series = folder / f"walk{n}.dat"
        series.write_text("".join(f"{v!r}\n" for v in walk(n, seed).tolist()))
        programs.lagsf(folder, [series.name, str(n), f"walk{n}.table"])
        made[n] = (series, folder / f"walk{n}.table")
    return made


def lagfit_json(table, *options):
    return programs.lagfit_json(*options, str(table))


# Each case: the series length, lagfit's options, fit's keywords.
CASES = {
    "no series length": (5000, [], {}),
    "parametric interval": (5000, ["--points", "5000"], {"points": 5000}),
    "range, weights, resamples and seed": (
        5000, ["--points", "5000", "--lags", "10:200", "--weights", "log", "--resamples", "40",
               "--seed", "7", "--interval", "parametric"],
        {"points": 5000, "lags": (10, 200), "weights": "log", "resamples": 40, "seed": 7,
         "interval": "parametric"}),
    "range as text": (5000, ["--points", "5000", "--lags", "3:30", "--resamples", "20"],
                      {"points": 5000, "lags": "3:30", "resamples": 20}),
    "block bootstrap of the series": (
        5000, ["--series", "SERIES", "--interval", "block", "--block", "60", "--resamples", "30"],
        {"series": "SERIES", "interval": "block", "block": 60, "resamples": 30}),
    "fewer points than the series": (
        5000, ["--series", "SERIES", "--points", "5000", "--resamples", "20"],
        {"series": "SERIES", "points": 5000, "resamples": 20}),
    "a table that ends early": (600, ["--points", "600", "--lags", "1:500", "--resamples", "20"],
                                {"points": 600, "lags": [1, 500], "resamples": 20}),
    # The orders' exponents, intermittency and test come from the series.
    "orders of the series": (5000, ["--series", "SERIES", "--orders", "1,2,3,4",
                                    "--resamples", "20"],
                             {"series": "SERIES", "orders": [1, 2, 3, 4], "resamples": 20}),
    "fractional orders over a range, with a seed": (
        5000, ["--series", "SERIES", "--orders", "3.5,0.5,2", "--lags", "5:80", "--weights", "log",
               "--resamples", "20", "--seed", "3"],
        {"series": "SERIES", "orders": np.array([3.5, 0.5, 2]), "lags": (5, 80), "weights": "log",
         "resamples": 20, "seed": 3}),
    "extended self-similarity, signed orders and an integral scale": (
        5000, ["--series", "SERIES", "--orders", "1,2,3,4", "--ess", "--signed",
               "--integral-scale", "800", "--resamples", "20"],
        {"series": "SERIES", "orders": [1, 2, 3, 4], "ess": True, "signed": True,
         "integral_scale": 800, "resamples": 20}),
}


@pytest.mark.parametrize("n, options, keywords", CASES.values(), ids=CASES.keys())
def test_fit_equals_lagfit_json_on_the_programs_table(runs, n, options, keywords):
    series_file, table = runs[n]
    x = lagsf.read_series(series_file)
    options = [str(series_file) if o == "SERIES" else o for o in options]
    keywords = {k: (x if isinstance(v, str) and v == "SERIES" else v)
                for k, v in keywords.items()}
    expected = lagfit_json(table, *options)
    got = lagsf.fit(lagsf.lag_sums(x), name=str(table), **keywords).to_dict()
    assert got == expected
    # Sums given as float64 or a list are rounded to the same float32 values.
    assert lagsf.fit(lagsf.lag_sums(x).astype(np.float64).tolist(), name=str(table),
                     **keywords).to_dict() == expected


def test_the_result_holds_the_documented_keys():
    result = lagsf.fit(lagsf.lag_sums(walk(3000, 8)), points=3000, resamples=20).to_dict()
    for key in ("table", "lags", "n_lags", "left_out", "points", "weights", "slope", "slope_se",
                "slope_ci", "r2", "hurst", "hurst_ci", "interval", "ols_se", "ols_ci",
                "t_quantile", "interval_model", "default_lags", "parametric", "bend",
                "local_slopes", "warnings"):
        assert key in result
    assert result["table"] == "sums" and result["points"] == 3000
    assert result["interval"] == "test-inversion"
    low, high = result["hurst_ci"]
    assert low < result["hurst"] < high


def test_ess_and_signed_orders_are_attributes():
    x = walk(2000, 5)
    r = lagsf.fit(lagsf.lag_sums(x), series=x, orders=[3, 2, 1], ess=True, signed=True,
                  integral_scale=300, resamples=10)
    third = r.orders[0]
    assert third.ess == 1.0 and third.ess_ci == lagsf.Interval(1.0, 1.0)
    assert r.orders[2].ess_ci.low <= r.orders[2].ess <= r.orders[2].ess_ci.high
    assert r.intermittency.integral_scale == 300.0
    assert [type(s) for s in r.signed_orders] == [lagsf.SignedOrder] * 2
    assert [s.q for s in r.signed_orders] == [3.0, 1.0]
    for s, d in zip(r.signed_orders, r.to_dict()["signed_orders"]):
        assert (s.sign, s.share, s.lags) == (d["sign"], d["share"], d["lags"])
        # A sign only where random signs give less asymmetry (p <= 0.05).
        assert s.sign in (-1, 0, 1) and (s.sign == 0) == (s.p_value > 0.05)
        assert math.isnan(s.zeta) == (s.share < 1 or s.sign == 0)
    plain = lagsf.fit(lagsf.lag_sums(x), series=x, orders=[3, 2, 1], resamples=10)
    assert math.isnan(plain.orders[0].ess) and plain.orders[0].ess_ci is None
    assert plain.signed_orders == () and plain.intermittency.integral_scale == 2000.0


def sums_of(n=2000, seed=1):
    return lagsf.lag_sums(walk(n, seed))


@pytest.mark.parametrize("call, error, message", [
    # Options that need another, as lagfit refuses them.
    (lambda s: lagsf.fit(s, interval="block"), ValueError, r"^interval='block'.*give series"),
    (lambda s: lagsf.fit(s, interval="parametric"), ValueError, r"needs the series length"),
    (lambda s: lagsf.fit(s, resamples=50), ValueError, r"^resamples: .*series length"),
    (lambda s: lagsf.fit(s, seed=3), ValueError, r"^seed: .*series length"),
    (lambda s: lagsf.fit(s, points=2000, block=10), ValueError, r"^block: .*interval='block'"),
    # Values out of range or of the wrong type.
    (lambda s: lagsf.fit(s, lags=(300, 10)), ValueError, r"at least 3 lags"),
    (lambda s: lagsf.fit(s, lags=(1, 1001)), ValueError, r"lags run from 1 to 1000"),
    (lambda s: lagsf.fit(s, lags=5), TypeError, r"^lags must be a pair"),
    (lambda s: lagsf.fit(s, weights="equal"), ValueError, r"^weights must be 'none' or 'log'"),
    (lambda s: lagsf.fit(s, points=1), ValueError, r"^points must be from 2"),
    (lambda s: lagsf.fit(s, points=2000.0), TypeError, r"^points must be an integer"),
    (lambda s: lagsf.fit(s, points=2000, resamples=9), ValueError, r"^resamples must be from 10"),
    (lambda s: lagsf.fit(s, points=2000, seed=-1), ValueError, r"^seed must be from 0"),
    (lambda s: lagsf.fit(s, name=3), TypeError, r"^name must be a str"),
    # Sums the program never writes a table of.
    (lambda s: lagsf.fit(np.r_[s[:5], np.nan, s[6:]]), ValueError, r"^sums\[5\] \(lag 6\) is NaN"),
    (lambda s: lagsf.fit(np.r_[s, s[:1]]), ValueError, r"nonzero sum for lag 1001"),
    (lambda s: lagsf.fit(np.zeros(1000)), ValueError, r"^sums: the first sum is zero"),
    # lagfit's own refusals: too few lags, a series that is not the sums'.
    (lambda s: lagsf.fit(s[:2]), ValueError, r"^sums: lags 1:2 leave 2 lags"),
    (lambda s: lagsf.fit(s, series=walk(2000, 2)), ValueError,
     r"^series: its lag sums do not match sums \(lag 1 has"),
    (lambda s: lagsf.fit(s, series=walk(500, 1)), ValueError, r"^series: it holds 500 values"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), points=3000), ValueError,
     r"^series: it holds 2000 values, fewer than points=3000$"),
    # Orders: lagfit's rules for --orders, in the keyword's words.
    (lambda s: lagsf.fit(s, points=2000, orders=[1, 2]), ValueError,
     r"^orders: the structure functions of every order are formed from the series; "
     r"give series too$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[1, 9]), ValueError,
     r"^orders\[1\] must be from 0.01 to 8, not 9$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[0.0]), ValueError,
     r"^orders\[0\] must be from 0.01 to 8, not 0$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[2, float("nan")]), ValueError,
     r"^orders\[1\] must be from 0.01 to 8, not nan$"),
    # Below 0.01 the moment carries no scaling information, and closer orders
    # leave the intermittency's fit singular (its own error once reached
    # the caller).
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[1e-300, 8]), ValueError,
     r"^orders\[0\] must be from 0.01 to 8, not 1e-300: the moment of so small an order is "
     r"1 \+ q E ln\|x\[j\+k\] - x\[j\]\| to the precision of the sums, and its exponent "
     r"carries no scaling information$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[1, 1.000001]), ValueError,
     r"^orders\[1\]: 1.000001 is closer than 0.01 to orders\[0\] = 1: the intermittency is "
     r"the curvature of zeta\(q\), which orders so close cannot measure; give orders at "
     r"least 0.01 apart$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[1, 2, 1.0]), ValueError,
     r"^orders\[2\]: 1 is given twice; give each order once$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[]), ValueError,
     r"^orders must hold at least one order"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=2), TypeError,
     r"^orders must be a sequence of numbers"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=["1"]), TypeError,
     r"^orders must hold real numbers"),
    # The options of orders, named by their keywords.
    (lambda s: lagsf.fit(s, series=walk(2000, 1), ess=True), ValueError,
     r"^ess: extended self-similarity compares the structure functions of the orders; "
     r"give orders too$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[1, 2, 4], ess=True), ValueError,
     r"^ess: extended self-similarity takes each order against the third, and orders holds "
     r"no 3; give 3 among them$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[2, 4], signed=True), ValueError,
     r"^signed: signed means are of odd whole orders \(1, 3, 5, 7\), and orders holds none; "
     r"give one among them$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), integral_scale=100), ValueError,
     r"^integral_scale: the integral scale is of the walks behind the orders' intervals; "
     r"give orders too$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[1, 2], integral_scale=0), ValueError,
     r"^integral_scale must be from 1 to 1000000000, not 0$"),
    (lambda s: lagsf.fit(s, series=walk(2000, 1), orders=[1, 2], integral_scale=2.5), TypeError,
     r"^integral_scale must be an integer"),
])
def test_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call(sums_of())


SERIES_HINT = r"; this looks like a series: pass series=\.\.\. or call lag_sums first"


# A series passed where its lag sums belong: values no lag sums hold.
@pytest.mark.parametrize("values, message", [
    (walk(800, 2), r"^sums\[\d+\] \(lag \d+\) is negative and has no logarithm" + SERIES_HINT + "$"),
    (walk(3000, 2) + 1000, r"^sums holds 3000 values and a nonzero sum for lag 1001, and a table "
                           r"holds at most 1000 lags" + SERIES_HINT),
    # Counts with a zero among them (a month without sunspots): sums past a
    # zero are those of a series that repeats.
    ([5, 3, 0, 4, 2, 1, 3, 2], r"^sums\[5\] \(lag 6\) is not zero although sums\[2\] "
                              r"\(lag 3\) is zero: a series whose sum of lag 3 is zero repeats "
                              r"every 3 values, so its sum of lag 6 is zero too" + SERIES_HINT),
    ([5, 3, 0, 4, 9, 0, 1, 3, 2], r"^sums\[4\] \(lag 5\) is larger than sums\[1\] \(lag 2\) "
                                 r"although sums\[2\] \(lag 3\) is zero: .* so its sum of lag 5 "
                                 r"is at most that of lag 2" + SERIES_HINT),
    ([0, 3, 4], r"^sums\[1\] \(lag 2\) is not zero although sums\[0\] \(lag 1\) is zero: only "
                r"a constant series has a zero sum of lag 1"),
    # S(2) <= 4 S(1) for any series: each difference of lag 2 is two of lag 1.
    ([1.0, 5.0, 7.0, 8.0], r"^sums\[1\] \(lag 2\) is larger than the lag sums of any series "
                           r"allow after those of lags 1 and 1 \(its square root is at most "
                           r"theirs added\)" + SERIES_HINT),
    ([], r"^sums is empty; a fit needs the lag sums of 3 lags at least"),
])
def test_a_series_given_as_sums_is_told_so(values, message):
    with pytest.raises(ValueError, match=message):
        lagsf.fit(np.asarray(values, dtype=np.float32))


def periodic(n):
    return np.tile(np.float32([1, 4, 2, 8, 5]), n // 5)


# Lag sums of every kind of series pass the checks above (only a fit's own
# refusals may stop them): their values are those of some series.
@pytest.mark.parametrize("x", [
    walk(3000, 3),
    np.random.default_rng(1).standard_normal(5000),
    np.diff(np.random.default_rng(1).standard_normal(5001)),  # anti-persistent
    np.repeat(np.random.default_rng(2).standard_normal(60), 50),  # long constant stretches
    np.arange(4000.0),  # a trend: S(k) grows as k^2
    np.random.default_rng(4).integers(0, 3, 700).astype(np.float64),
    walk(600, 5),  # sums past lag 599 are zero
    periodic(1000),  # every fifth sum zero, the table's end at lag 4
    np.cumsum(np.random.default_rng(6).standard_normal(10**6)),  # rounded sums of a long walk
], ids=["walk", "noise", "anti-persistent", "stretches", "trend", "integers", "short",
        "periodic", "long"])
def test_the_lag_sums_of_any_series_pass(x):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", lagsf.LagsfWarning)
        result = lagsf.fit(lagsf.lag_sums(x))
    assert result.n_lags >= 3


# The series alone, as lagfit --csv takes a column; what it refuses.
@pytest.mark.parametrize("keywords, error, message", [
    ({"series": [1.0, 2.0, 4.0]}, ValueError,
     r"^series holds 3 values; a fit needs at least 4, for the lag sums of 3 lags$"),
    ({"series": []}, ValueError, r"^series holds 0 values; a fit needs at least 4"),
    ({"series": [1.0, np.nan, 2.0, 3.0, 5.0]}, ValueError,
     r"^series\[1\] is NaN: a gap is taken only with orders, whose structure functions leave out "
     r"the pairs that touch one$"),
    ({"series": [1.0, 2.0, np.inf, 3.0, 5.0]}, ValueError,
     r"^series\[2\] is not a finite number in single precision$"),
    ({"series": np.full(100, 3.0)}, ValueError, r"every value is the same"),
    ({"series": walk(500, 1), "points": 400}, ValueError,
     r"^points: with the series alone its length is N; leave it out"),
    ({"series": np.r_[walk(500, 1), np.nan], "orders": [1, 2], "interval": "block"}, ValueError,
     r"interval='block' resamples blocks of the series' increments, and the column has 1 gaps"),
    ({}, TypeError, r"^fit needs the lag sums or the series"),
])
def test_the_series_alone_refusals(keywords, error, message):
    with pytest.raises(error, match=message):
        lagsf.fit(**keywords)


def test_with_the_sums_a_series_has_no_gap_and_at_most_the_programs_length():
    x = walk(2000, 1).astype(np.float64)
    x[5] = np.nan
    with pytest.raises(ValueError, match=r"^series\[5\] is NaN: a series with gaps has no lag "
                                         r"sums; pass it without the sums, fit\(series=x"):
        lagsf.fit(sums_of(), series=x, orders=[1, 2])
    long_walk = walk(60_000, 2)
    with pytest.raises(ValueError, match=r"^series holds 60000 values: past 50000 values the sums "
                                         r"of lag_sums .* pass the series alone, fit\(series=x\)"):
        lagsf.fit(lagsf.lag_sums(long_walk), series=long_walk)
    # Cut to the program's length it is the program's series again.
    assert lagsf.fit(lagsf.lag_sums(long_walk[:50_000]), series=long_walk,
                     points=50_000, resamples=10).points == 50_000


def test_the_sums_of_a_long_series_warn_and_the_series_alone_is_summed_in_double_precision():
    x = np.cumsum(np.random.default_rng(8).standard_normal(200_000))
    with pytest.warns(lagsf.LagsfWarning, match=r"^sums of a series of 200000 values: past "
                                                r"50,000 values the sums lag_sums forms .* lose "
                                                r"precision .* fit\(series=x\) forms them in "
                                                r"double precision"):
        from_sums = lagsf.fit(lagsf.lag_sums(x), points=len(x), resamples=10)
    with warnings.catch_warnings():
        warnings.simplefilter("error", lagsf.LagsfWarning)  # none for the series alone
        alone = lagsf.fit(series=x, resamples=10)
    # The series' own sums to double precision (numpy's), to the table's
    # digits (five decimals of ln S here), against which lag_sums'
    # single-precision ones have lost ten times as much.
    exact = np.array([np.sum((x[k:] - x[:-k]) ** 2) for k in range(1, 101)])
    ordinate = np.log(exact / (len(x) - np.arange(1, 101)))
    assert np.abs(np.asarray(alone.curve[:100]) - ordinate).max() < 1e-5
    assert np.abs(np.asarray(from_sums.curve[:100]) - ordinate).max() > 4e-5
    # Below the program's length the two are the same sums.
    short = x[:20_000].astype(np.float32)
    with warnings.catch_warnings():
        warnings.simplefilter("error", lagsf.LagsfWarning)
        assert lagsf.fit(lagsf.lag_sums(short), series=short, resamples=10,
                         name="series").to_dict() == \
            lagsf.fit(series=short, resamples=10).to_dict() | {"csv_gaps": None}


def test_warnings_are_lagfits_and_filtered_by_their_category(tmp_path):
    sums = sums_of()
    with warnings.catch_warnings():
        warnings.simplefilter("error", lagsf.LagsfWarning)
        with pytest.raises(lagsf.LagsfWarning, match=r"^no interval without the series length N"):
            lagsf.fit(sums)
        with pytest.raises(lagsf.LagsfWarning, match=r"^the fit range reaches lag 300"):
            lagsf.fit(sums, points=2000, lags=(1, 300), resamples=20)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", lagsf.LagsfWarning)
        result = lagsf.fit(sums, points=2000, lags=(1, 300), resamples=20)
    assert [w.kind for w in result.warnings] == ["range"]
    # Shown at the caller's line.
    with pytest.warns(lagsf.LagsfWarning) as caught:
        lagsf.fit(sums)
    assert caught[0].filename == __file__


def test_the_readme_notebook_example_runs(tmp_path):
    # The example in the README's "From Python" section, its plot included,
    # run as written in a folder that holds its series file where it says.
    source = pathlib.Path(__file__).resolve().parents[2]
    readme = (source / "README.md").read_text()
    section = readme[readme.index("## From Python"):readme.index("## From C++")]
    example = section.split("In a notebook (", 1)[1].split("```python\n", 1)[1].split("```", 1)[0]
    assert "lagsf.plot(result" in example
    (tmp_path / "examples").mkdir()
    shutil.copy(source / "examples" / "sunspots-monthly.dat", tmp_path / "examples")
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, capture_output=True,
                          text=True, timeout=300, env=env)
    assert done.returncode == 0, done.stderr
    # The numbers the README gives after it, and lagfit's warning.
    assert done.stdout == "H = 0.258 (95% CI 0.231 to 0.285), lags [1, 100]\n"
    assert "LagsfWarning: no single exponent over lags 1 to 100" in done.stderr
    assert "H = 0.258 (95% CI 0.231 to 0.285), lags [1,\n100]" in section
    assert (tmp_path / "sunspots-fit.png").read_bytes().startswith(b"\x89PNG")


def test_ctrl_c_stops_a_long_fit_and_the_next_fit_runs():
    # 100,000 resamples at N = 50,000 would take many minutes; the interrupt
    # must end the fit at the resample under way, and leave nothing held.
    script = """
import threading, _thread
import numpy as np, lagsf
x = np.cumsum(np.random.default_rng(1).standard_normal(50000)).astype(np.float32)
sums = lagsf.lag_sums(x)
threading.Timer(0.5, _thread.interrupt_main).start()
try:
    lagsf.fit(sums, points=50000, resamples=100000)
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted")
print(lagsf.fit(sums, points=50000, resamples=10).interval)
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=120)
    assert (done.returncode, done.stdout) == (0, "interrupted\ntest-inversion\n"), done.stderr


# The orders' step of a fit, with orders by pow, takes some thirty times as
# long as its second-order step (a block bootstrap): the script times that
# step alone first, so that its SIGINT comes in the orders' bootstraps, and
# the fit must end with KeyboardInterrupt after the resample under way.
FIT_ORDERS_INTERRUPT_SCRIPT = """
import os, signal, threading, time
import numpy as np, lagsf
x = np.cumsum(np.random.default_rng(2).standard_normal(100_000)).astype(np.float32)
keywords = dict(series=x, interval="block", resamples=30)
start = time.monotonic()
lagsf.fit(**keywords)
second_order = time.monotonic() - start
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
timer = threading.Timer(second_order + 0.3, interrupt)
timer.start()
try:
    lagsf.fit(orders=[0.5, 1.5, 2.5, 3.5], **keywords)
    print("not interrupted")
except KeyboardInterrupt:
    print("interrupted within 5 s:", time.monotonic() - sent[0] < 5)
timer.join()
short = x[:5000]
print(len(lagsf.fit(lagsf.lag_sums(short), series=short, orders=[1, 2, 3], resamples=10).orders))
"""


def test_ctrl_c_stops_the_orders_step_of_a_fit():
    done = subprocess.run([sys.executable, "-c", FIT_ORDERS_INTERRUPT_SCRIPT],
                          capture_output=True, text=True, timeout=300)
    assert (done.returncode, done.stdout, done.stderr) == (0, "interrupted within 5 s: True\n3\n",
                                                           "")
