"""fit: what lagfit --json gives on the program's table (FitResult.to_dict()),
for the same options; and lagfit's refusals as exceptions."""

import json
import math
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

import lagsf

PROGRAM = os.environ.get("LAGSF_PROGRAM")
LAGFIT = os.environ.get("LAGFIT_PROGRAM")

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
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LAG_", "LAGT", "LAGSF_"))}
    env["LAG_DISABLE_STACK_TRACE"] = "1"
    made = {}
    for n, seed in ((5000, 21), (600, 4)):
        series = folder / f"walk{n}.dat"
        series.write_text("".join(f"{v!r}\n" for v in walk(n, seed).tolist()))
        subprocess.run([PROGRAM], input=f"{series.name}\n{n}\nwalk{n}.table\n".encode(),
                       cwd=folder, env=env, capture_output=True, timeout=120)
        made[n] = (series, folder / f"walk{n}.table")
    return made


def lagfit_json(table, *options):
    done = subprocess.run([LAGFIT, "--json", *options, str(table)], capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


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
        assert s.sign in (-1, 1) and math.isnan(s.zeta) == (s.share < 1)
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


def test_the_readme_notebook_example_runs():
    # The example in the README's "From Python" section, run as written from
    # the source folder, where its series file is.
    source = pathlib.Path(__file__).resolve().parents[2]
    readme = (source / "README.md").read_text()
    section = readme[readme.index("## From Python"):readme.index("## From C++")]
    example = section.split("In a notebook:\n\n```python\n", 1)[1].split("```", 1)[0]
    assert len(example.strip().splitlines()) == 5
    done = subprocess.run([sys.executable, "-c", example], cwd=source, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert re.fullmatch(r"H = 0\.\d{3} \(95% CI 0\.\d{3} to 0\.\d{3}\), lags \[1, 100\]\n",
                        done.stdout), done.stdout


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
sums = lagsf.lag_sums(x)
keywords = dict(series=x, interval="block", resamples=30)
start = time.monotonic()
lagsf.fit(sums, **keywords)
second_order = time.monotonic() - start
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
timer = threading.Timer(second_order + 0.3, interrupt)
timer.start()
try:
    lagsf.fit(sums, orders=[0.5, 1.5, 2.5, 3.5], **keywords)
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
