"""The package's surface: signatures Python can read, wrong calls refused in
one line, fit's result object (its orders too), options named as keywords,
the stubs checked by mypy, and pip's install with its metadata."""

import dataclasses
import inspect
import math
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

import numpy as np
import pytest

import lagsf

SOURCE = pathlib.Path(os.environ.get("LAGSF_SOURCE_DIR",
                                     pathlib.Path(__file__).resolve().parents[2]))
HAS_FIT = hasattr(lagsf._core, "fit")
needs_fit = pytest.mark.skipif(not HAS_FIT, reason="the module was built without lagfit")


def walk(n, seed):
    return np.cumsum(np.random.default_rng(seed).standard_normal(n)).astype(np.float32)


@pytest.fixture(scope="module")
def sums():
    return lagsf.lag_sums(walk(2000, 1))


# ------------------------------------------------------------------ signatures and wrong calls

@pytest.mark.parametrize("function, parameters", [
    (lagsf.lag_sums, ["x", "max_lag", "threads"]),
    (lagsf.table, ["sums"]),
    (lagsf.read_series, ["path"]),
    (lagsf.kernel, []),
    (lagsf.structure_functions, ["x", "orders", "max_lag", "signed", "threads"]),
    (lagsf.fit, ["sums", "points", "series", "lags", "weights", "interval", "resamples", "seed",
                 "block", "orders", "ess", "signed", "integral_scale", "name", "threads",
                 "profile"]),
])
def test_signatures_are_readable(function, parameters):
    signature = inspect.signature(function)
    assert list(signature.parameters) == parameters
    assert signature.return_annotation is not inspect.Signature.empty
    assert "Returns\n-------" in inspect.getdoc(function)


def test_fit_options_are_keyword_only():
    kinds = {name: p.kind for name, p in inspect.signature(lagsf.fit).parameters.items()}
    assert kinds.pop("sums") == inspect.Parameter.POSITIONAL_OR_KEYWORD
    assert inspect.signature(lagsf.fit).parameters["sums"].default is None
    assert set(kinds.values()) == {inspect.Parameter.KEYWORD_ONLY}
    parameters = inspect.signature(lagsf.structure_functions).parameters
    assert parameters["signed"].kind == inspect.Parameter.KEYWORD_ONLY
    assert parameters["signed"].default is False
    # max_lag alike everywhere: lag_sums' default, the program's 1,000 lags.
    assert parameters["max_lag"].default == 1000
    assert inspect.signature(lagsf.lag_sums).parameters["max_lag"].default == 1000


@pytest.mark.parametrize("call, message", [
    (lambda s: lagsf.fit(s, 5000),
     "fit() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda s: lagsf.fit(s, point=5000), "fit() got an unexpected keyword argument 'point'"),
    (lambda s: lagsf.fit(), "fit needs the lag sums or the series: fit(lag_sums(x), "
                            "points=len(x)) or fit(series=x)"),
    (lambda s: lagsf.lag_sums(s, 10, 3), "lag_sums() takes from 1 to 2 positional arguments "
                                         "but 3 were given"),
    (lambda s: lagsf.table(s, s), "table() takes 1 positional argument but 2 were given"),
    (lambda s: lagsf.read_series(), "read_series() missing 1 required positional argument: 'path'"),
    (lambda s: lagsf.structure_functions(s, [3], 10, True),
     "structure_functions() takes from 2 to 3 positional arguments but 4 were given"),
])
def test_a_wrong_call_is_refused_in_one_line(sums, call, message):
    # Python's own words, as numpy's functions give them: no signature dump,
    # no values of the arguments.
    with pytest.raises(TypeError) as caught:
        call(sums)
    assert str(caught.value) == message


# ------------------------------------------------------------------ the result object

@needs_fit
def test_the_result_is_an_object_whose_dict_is_lagfits(sums):
    # lags reach past N / 10: the range warning is raised.
    result = lagsf.fit(sums, points=2000, lags=(1, 300), resamples=20)
    data = result.to_dict()
    assert isinstance(result, lagsf.FitResult)
    assert (result.slope, result.hurst, result.r2) == (data["slope"], data["hurst"], data["r2"])
    assert result.lags == (1, 300) == tuple(data["lags"])
    assert (result.n_lags, list(result.left_out), result.points) == \
        (data["n_lags"], data["left_out"], 2000)
    assert result.interval == data["interval"] == "test-inversion"
    for name in ("slope_ci", "hurst_ci", "ols_ci"):
        interval = getattr(result, name)
        assert type(interval) is lagsf.Interval and interval._fields == ("low", "high")
        assert list(interval) == data[name]
    low, high = result.hurst_ci
    assert result.hurst_ci.low == low < result.hurst < high == result.hurst_ci.high
    assert result.parametric.percentile == lagsf.Interval(*data["parametric"]["percentile"])
    assert result.bootstrap is None and "bootstrap" not in data
    assert result.bend.z == data["bend"]["z"]
    line = data["line_check"]
    assert (result.line_check.p_value, result.line_check.warns, result.line_check.resamples) == \
        (line["p_value"], line["warns"], 20)
    assert list(result.line_check.departs_at) == line["departs_at"]
    assert list(result.line_check.departures) == line["departures"]
    assert len(result.line_check.departures) == result.n_lags
    assert result.tails is None and data["tails"] is None
    assert [dataclasses.asdict(w) for w in result.warnings] == data["warnings"]
    assert [w.kind for w in result.warnings] == ["range"]
    assert list(result.local_slopes) == data["local_slopes"]


@needs_fit
def test_the_orders_are_objects_whose_numbers_are_the_dicts():
    x = walk(2000, 1)
    result = lagsf.fit(lagsf.lag_sums(x), series=x, orders=(1, 2, 3, 4), resamples=20)
    data = result.to_dict()
    assert [type(o) for o in result.orders] == [lagsf.OrderExponent] * 4
    assert [o.q for o in result.orders] == [1.0, 2.0, 3.0, 4.0]
    for order, expected in zip(result.orders, data["orders"]):
        assert (order.zeta, order.h, order.fitted, order.moment_may_be_infinite) == \
            (expected["zeta"], expected["h"], expected["fitted"], expected["moment_may_be_infinite"])
        assert type(order.zeta_ci) is lagsf.Interval and list(order.zeta_ci) == expected["zeta_ci"]
        assert order.zeta_ci.low < order.zeta < order.zeta_ci.high
    # A Gaussian walk: zeta(q) near q / 2, lambda2 near 0.
    assert abs(result.orders[1].zeta - 1.0) < 0.2
    intermittency = result.intermittency
    assert type(intermittency) is lagsf.Intermittency
    assert intermittency.lambda2 == data["intermittency"]["lambda2"]
    assert type(intermittency.ci) is lagsf.Interval
    assert list(intermittency.ci) == data["intermittency"]["ci"]
    # The orders' default range starts at lag 10 (the table's at 1).
    assert intermittency.lags == (10, 100) and result.lags == (1, 100)
    test = result.multifractal
    assert type(test) is lagsf.MultifractalTest
    assert (test.p_value, test.hurst, test.resamples_fbm, test.heavy_tails) == \
        (data["multifractal"]["p_value"], data["multifractal"]["hurst"], 20, False)
    assert 0 < test.p_value <= 1
    # Without orders: none of the three.
    plain = lagsf.fit(lagsf.lag_sums(x), series=x, resamples=20)
    assert (plain.orders, plain.intermittency, plain.multifractal) == ((), None, None)
    assert [plain.to_dict()[k] for k in ("orders", "intermittency", "multifractal")] == [None] * 3


@needs_fit
def test_heavy_tails_withhold_lambda2_and_the_test_as_nan_and_none():
    # A walk of Cauchy steps: every order reaches the tail index (about 1).
    x = np.cumsum(np.random.default_rng(3).standard_cauchy(3000)).astype(np.float32)
    result = lagsf.fit(lagsf.lag_sums(x), series=x, orders=[1, 2, 3], resamples=20)
    data = result.to_dict()
    assert all(o.moment_may_be_infinite and not o.fitted for o in result.orders)
    assert math.isnan(result.intermittency.lambda2) and result.intermittency.ci is None
    assert data["intermittency"]["lambda2"] is None and data["intermittency"]["ci"] is None
    # The test is of the magnitudes, which need no moment: it answers.
    assert result.multifractal.heavy_tails and 0 < result.multifractal.p_value <= 1
    assert result.multifractal.tail_index < 2
    kinds = [w.kind for w in result.warnings]
    assert "heavy-tails" in kinds
    heavy = result.warnings[kinds.index("heavy-tails")]
    assert heavy.measure == "" and math.isnan(heavy.value)


@needs_fit
def test_without_the_series_length_there_is_no_interval(sums):
    result = lagsf.fit(sums)
    assert result.interval == "none" and result.points is None
    assert (result.slope_ci, result.hurst_ci, result.slope_se, result.parametric) == \
        (None, None, None, None)
    assert result.to_dict()["hurst_ci"] is None


@needs_fit
def test_lags_auto_fits_the_range_found_and_gives_the_crossover():
    # A random walk seen through white noise of three times its step: slope 0
    # below lag 18, 1 above.
    rng = np.random.default_rng(5)
    x = (np.cumsum(rng.standard_normal(5000)) + 3 * rng.standard_normal(5000)).astype(np.float32)
    result = lagsf.fit(lagsf.lag_sums(x), points=5000, lags="auto", resamples=50)
    data = result.to_dict()
    assert result.scaling_range == tuple(data["scaling_range"]) == result.lags
    assert result.default_lags is False
    assert type(result.crossover) is lagsf.Crossover
    assert 9 <= result.crossover.lag <= 36
    assert result.crossover.lag == data["crossover"]["lag"]
    assert list(result.crossover.other_lags) == data["crossover"]["other_lags"]
    assert data["scaling_search"]["lags"] == [1, 250]
    # Without 'auto' the search is not made.
    plain = lagsf.fit(lagsf.lag_sums(x), points=5000, resamples=20)
    assert (plain.scaling_range, plain.crossover) == (None, None)


@needs_fit
def test_the_block_bootstrap_is_an_object_too():
    x = walk(2000, 1)
    result = lagsf.fit(lagsf.lag_sums(x), series=x, interval="block", block=50, resamples=20)
    assert result.interval == "block-bootstrap"
    assert result.bootstrap.block == 50 == result.to_dict()["bootstrap"]["block"]
    assert type(result.bootstrap.percentile) is lagsf.Interval
    # The series is known: its increments' tails are measured (a Gaussian walk's are light).
    assert type(result.tails) is lagsf.TailCheck
    assert (result.tails.alpha, result.tails.warns) == \
        (result.to_dict()["tails"]["alpha"], False)


@needs_fit
def test_the_result_cannot_be_changed_through_itself_or_its_dict(sums):
    result = lagsf.fit(sums, points=2000, resamples=20)
    with pytest.raises(dataclasses.FrozenInstanceError):
        result.hurst = 0.9
    data = result.to_dict()
    data["hurst"] = 0.9
    data["hurst_ci"][0] = -1
    assert result.to_dict()["hurst"] == result.hurst != 0.9
    assert result.to_dict()["hurst_ci"][0] == result.hurst_ci.low != -1


@needs_fit
def test_old_callers_indexing_the_result_get_the_dicts_values_and_a_warning(sums):
    result = lagsf.fit(sums, points=2000, resamples=20)
    with pytest.warns(DeprecationWarning, match=r"result\.hurst_ci"):
        old = result["hurst_ci"]
    assert old == result.to_dict()["hurst_ci"] == list(result.hurst_ci)


@needs_fit
def test_the_repr_is_a_few_lines_and_summary_is_the_text_report(sums):
    result = lagsf.fit(sums, points=2000, lags=(1, 300), resamples=20)
    lines = repr(result).splitlines()
    assert 3 <= len(lines) <= 5 and all(len(line) <= 100 for line in lines), lines
    for shown in (f"hurst={result.hurst:.6g}", f"hurst_ci=({result.hurst_ci.low:.6g}, ",
                  f"points=2000", "lags=(1, 300)", "warnings=['range']",
                  f"estimator='ols'"):
        assert shown in repr(result), shown
    text = result.summary()
    assert text.startswith("table      sums\nlags       1:300, 300 lags fitted\n")
    assert f"H          {result.hurst:.6f}, 95% CI {result.hurst_ci.low:.6f} to " in text
    # A result read back from lagfit's JSON has the fields but no text.
    back = lagsf.FitResult.from_dict(result.to_dict())
    assert repr(back) == repr(result)
    with pytest.raises(ValueError, match=r"made from a dict, whose JSON holds no text report"):
        back.summary()


def every_key(data, path=""):
    """Each key of a dict from to_dict() with the path to it, into the dicts
    and the lists of dicts it holds."""
    for key, value in data.items():
        yield path, key
        items = value if isinstance(value, list) else [value]
        for i, item in enumerate(items):
            if isinstance(item, dict):
                yield from every_key(item, f"{path}{key}[{i}]." if isinstance(value, list)
                                     else f"{path}{key}.")


def attribute_at(result, path):
    for part in filter(None, path.split(".")):
        name, _, index = part.partition("[")
        result = getattr(result, name)
        if index:
            result = result[int(index[:-1])]
    return result


@needs_fit
def test_every_key_of_to_dict_is_an_attribute():
    rng = np.random.default_rng(5)
    gapped = np.cumsum(rng.standard_normal(3000))
    gapped[[7, 8, 900]] = np.nan
    noisy = (np.cumsum(rng.standard_normal(5000)) + 3 * rng.standard_normal(5000))
    x = walk(2000, 1)
    results = [
        lagsf.fit(series=gapped, orders=[1, 2, 3], signed=True, ess=True, resamples=10),
        lagsf.fit(series=x, interval="block", resamples=20),
        lagsf.fit(series=noisy, lags="auto", resamples=30),
        lagsf.fit(lagsf.lag_sums(x), points=2000, resamples=20),
    ]
    walked = set()
    for result in results:
        for path, key in every_key(result.to_dict()):
            owner = attribute_at(result, path)
            assert hasattr(owner, key), path + key
            walked.add(key)
    # The keys the issue named, and those that only some results have.
    assert {"ols_slope", "ols_intercept", "estimator", "gls", "inversion", "curve",
            "curve_slopes", "csv_gaps", "bootstrap", "crossover", "signed_orders",
            "intercept", "ess_ci"} <= walked
    assert results[0].csv_gaps == 3 and results[0].interval == "none"


@needs_fit
def test_the_package_shows_only_what_it_exports():
    # lagsf.dask is a public submodule, seen once some test has imported it.
    public = {name for name in dir(lagsf) if not name.startswith("_")} - {"dask"}
    assert public == set(lagsf.__all__)
    assert all(hasattr(lagsf, name) for name in lagsf.__all__)
    for name in ("np", "npt", "os", "re", "math", "warnings", "Any", "Dict", "Optional",
                 "annotations"):
        assert not hasattr(lagsf, name), name
    assert issubclass(lagsf.LagsfWarning, UserWarning)
    assert "LagsfWarning" in inspect.getdoc(lagsf.fit)


# ------------------------------------------------------------------ lags and other options in Python's words

@needs_fit
@pytest.mark.parametrize("keywords, error, message", [
    ({"lags": (1, 50, 99)}, TypeError, r"^lags must be a pair .*not a tuple of 3$"),
    ({"lags": [1]}, TypeError, r"^lags must be a pair .*not a list of 1$"),
    ({"lags": (300, 10)}, ValueError,
     r"^lags=\(300, 10\): the range must hold at least 3 lags, first below last "
     r"\(e\.g\. lags=\(10, 300\)\)$"),
    ({"lags": "300:10"}, ValueError, r"^lags=\(300, 10\): the range must hold at least 3 lags"),
    ({"lags": (0, 50)}, ValueError, r"^lags=\(0, 50\): lags run from 1 to 1000"),
    ({"lags": (1, 10**12)}, ValueError, r"^lags=\(1, 1000000000000\): lags run from 1 to 1000"),
    ({"lags": "1-50"}, ValueError, r"^lags='1-50': give the first and the last lag as "
                                   r"'FIRST:LAST' or \(FIRST, LAST\), or 'auto'"),
    ({"lags": "-1:50"}, ValueError, r"^lags='-1:50': give"),
    ({"lags": (1.0, 50)}, TypeError, r"^lags\[0\] must be an integer, not float"),
    # Checks against the table: the range past its end, N below its last lag.
    ({"lags": (1, 700)}, ValueError, r"^lags=\(1, 700\): sums ends at lag 600$"),
    ({"points": 500}, ValueError, r"^points=500: sums has a sum for lag 600"),
    ({"lags": "auto"}, ValueError, r"^lags='auto': the scaling range is found by the line check, "
                                   r"which needs the series length; give points or series too$"),
    ({"lags": "auto", "points": 2000, "resamples": 10}, ValueError,
     r"^lags='auto': the line check .* needs at least 19 of them; give resamples=19 or more"),
])
def test_options_are_named_as_the_caller_gave_them(keywords, error, message):
    short = lagsf.lag_sums(walk(601, 3))[:600]
    with pytest.raises(error, match=message) as caught:
        lagsf.fit(short, **keywords)
    assert "--lags" not in str(caught.value)


SHORT_WALK = walk(601, 3)  # its sums end at lag 600
# Where twice the walk departs from the walk's table: its first lag.
LAG1 = "lag 1 has ln S = %.7g in the table but %.7g from the series" % (
    lagsf.table(lagsf.lag_sums(SHORT_WALK))[1][0], math.log(lagsf.lag_sums(2 * SHORT_WALK)[0]))


# Each message whole, as lagfit's command line and the C++ package say it
# too, in Python's words (tests/package/fit_test.cpp has the other two).
@needs_fit
@pytest.mark.parametrize("keywords, message", [
    ({"lags": (300, 10)},
     "lags=(300, 10): the range must hold at least 3 lags, first below last (e.g. lags=(10, 300))"),
    ({"lags": (1, 700)}, "lags=(1, 700): sums ends at lag 600"),
    ({"points": 500},
     "points=500: sums has a sum for lag 600, so its series has more points than that"),
    ({"lags": "auto", "points": 2000, "resamples": 10},
     "lags='auto': the line check ranks the curve among the resamples' curves and needs at least "
     "19 of them; give resamples=19 or more (resamples=10 given)"),
    ({"lags": "auto", "points": 150},
     "sums: lags='auto' searches lags 1 to 7 (N/20, at most the table's last lag), too few to "
     "find a range in (at least 10, so N of 200 or more); give lags=(FIRST, LAST)"),
    ({"points": 2000, "block": 10},
     "block: a block length is for the block bootstrap; give interval='block' and series too"),
    ({"series": SHORT_WALK, "orders": [2, 4], "signed": True},
     "signed: signed means are of odd whole orders (1, 3, 5, 7), and orders holds none; give one "
     "among them"),
    ({"series": SHORT_WALK, "integral_scale": 50},
     "integral_scale: the integral scale is of the walks behind the orders' intervals; give "
     "orders too"),
    ({"series": SHORT_WALK, "orders": [1], "integral_scale": 0},
     "integral_scale must be from 1 to 1000000000, not 0"),
    ({"series": SHORT_WALK, "points": 700}, "series: it holds 601 values, fewer than points=700"),
    ({"series": 2 * SHORT_WALK},
     f"series: its lag sums do not match sums ({LAG1}); give the series the table was made from, "
     "and points if lagsf was given fewer points than the file holds"),
    ({"series": 2 * SHORT_WALK, "points": 601},
     f"series: its lag sums do not match sums ({LAG1}); points=601 disagrees with the series and "
     "the table: give the number of points lagsf was given, or leave points out"),
    ({"series": SHORT_WALK, "interval": "block", "block": 1000},
     "block=1000: the series' 600 increments leave fewer than two places to start a block that "
     "long; give at most 599 (e.g. block=30)"),
])
def test_refusals_read_in_pythons_words(keywords, message):
    with pytest.raises(ValueError) as caught:
        lagsf.fit(lagsf.lag_sums(SHORT_WALK)[:600], **keywords)
    assert str(caught.value) == message


@needs_fit
def test_a_range_as_text_is_the_same_range_as_a_pair(sums):
    assert lagsf.fit(sums, lags="5:60").to_dict() == lagsf.fit(sums, lags=(5, 60)).to_dict()


# ------------------------------------------------------------------ the stubs, checked by mypy

USER_SCRIPT = '''
import numpy as np
import numpy.typing as npt
import lagsf

x: npt.NDArray[np.float32] = lagsf.read_series("run.dat")
sums = lagsf.lag_sums(x, max_lag=500)
ln_lag, ln_sum = lagsf.table(sums)
result: lagsf.FitResult = lagsf.fit(sums, points=len(x), lags=(10, 200), weights="log")
h: float = result.hurst
if result.hurst_ci is not None:
    low: float = result.hurst_ci.low
for w in result.warnings:
    text: str = w.message
kernel: str = lagsf.kernel()
version: str = lagsf.__version__
values, pairs = lagsf.structure_functions(x, [1, 2, 3], 100, signed=True)
s3: npt.NDArray[np.float64] = values[2]
counts: npt.NDArray[np.int64] = lagsf.structure_functions(x, np.array([0.5, 2.0]), 10).pairs
m = lagsf.fit(sums, series=x, orders=[1, 2, 3, 4])
for o in m.orders:
    zeta: float = o.zeta
    if o.zeta_ci is not None:
        top: float = o.zeta_ci.high
if m.intermittency is not None and m.multifractal is not None:
    lambda2: float = m.intermittency.lambda2
    p: float = m.multifractal.p_value
alone: lagsf.FitResult = lagsf.fit(series=x, orders=[1, 2])
report: str = alone.summary()
intercept: float = alone.ols_intercept
ax = lagsf.plot(alone, kind="order-curves", ref=["2/3", 1.0])
'''

# Each: a line a user might write, and the word of mypy's error for it.
PLANTED_ERRORS = {
    "an interval that may be None": ("h2: float = result.hurst_ci.low", "Optional"),
    "a weights mypy knows is no choice": ('lagsf.fit(sums, weights="equal")', "weights"),
    "an option given positionally": ("lagsf.fit(sums, 5000)", "positional"),
    "a misspelt attribute": ("n = result.hurts", "hurts"),
    "signed given positionally": ("lagsf.structure_functions(x, [3], 10, True)", "positional"),
    "the test that may be None": ("p2: float = m.multifractal.p_value", "Optional"),
    "an order of text": ('lagsf.structure_functions(x, "123", 10)', 'incompatible type "str"'),
    "a kind of plot there is not": ('lagsf.plot(alone, kind="bars")', "kind"),
}


def run_mypy(folder, text, python=sys.executable, env=None):
    """mypy's exit status and output for `text` as the script user.py, with
    the modules that `python` finds."""
    script = folder / "user.py"
    script.write_text(text)
    done = subprocess.run(
        ["mypy", "--no-error-summary", "--cache-dir", str(folder / "cache"),
         "--python-executable", str(python), script.name],
        capture_output=True, text=True, timeout=600, cwd=folder,
        env=env if env is not None else dict(os.environ))
    return done.returncode, done.stdout + done.stderr


@pytest.fixture(scope="module")
def mypy_folder(tmp_path_factory):
    if shutil.which("mypy") is None:
        pytest.skip("mypy is not installed (Debian's package mypy)")
    return tmp_path_factory.mktemp("mypy")


def package_folder():
    return pathlib.Path(lagsf.__file__).resolve().parent.parent


def test_mypy_passes_a_typed_user_script(mypy_folder):
    # MYPYPATH points at the built package folder, so that mypy checks the
    # package's own annotations as it checks the script.
    status, output = run_mypy(mypy_folder, USER_SCRIPT,
                              env=dict(os.environ, MYPYPATH=str(package_folder())))
    assert status == 0, output


@pytest.mark.parametrize("line, word", PLANTED_ERRORS.values(), ids=PLANTED_ERRORS.keys())
def test_mypy_flags_a_planted_type_error(mypy_folder, line, word):
    status, output = run_mypy(mypy_folder, USER_SCRIPT + line + "\n",
                              env=dict(os.environ, MYPYPATH=str(package_folder())))
    assert status == 1, output
    errors = [e for e in output.splitlines() if ": error:" in e]
    assert errors and all(e.startswith("user.py:") for e in errors), output
    assert word in output, output


# ------------------------------------------------------------------ pip install into a fresh venv

@pytest.mark.pip_install
def test_pip_installs_the_package_with_its_metadata_without_an_index(tmp_path):
    # Debian's packages only: the venv sees the system's numpy, setuptools and
    # wheel; the build reuses this build folder's extension (LAGSF_BUILD_DIR).
    build = os.environ.get("LAGSF_BUILD_DIR")
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)],
                   check=True, capture_output=True, timeout=300)
    python = venv / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PIP_INDEX_URL")}
    if build is not None:
        env["LAGSF_CMAKE_BUILD_DIR"] = build
    env["PIP_NO_CACHE_DIR"] = "1"
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-index",
                           "--no-build-isolation", str(SOURCE)],
                          env=env, cwd=tmp_path, capture_output=True, text=True, timeout=3000)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    check = ("import importlib.metadata, lagsf;"
             "print(importlib.metadata.version('lagsf'));"
             "print(lagsf.__file__);"
             "print(lagsf.lag_sums([0, 1, 3], 2).tolist())")
    done = subprocess.run([str(python), "-c", check], env=env, cwd=tmp_path,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    version, where, values = done.stdout.splitlines()
    assert version == lagsf.__version__
    assert pathlib.Path(where).is_relative_to(venv)
    assert values == "[5.0, 9.0]"
    installed = pathlib.Path(where).parent
    assert (installed / "py.typed").is_file() and (installed / "_core.pyi").is_file()
    assert (installed / ("_core" + sysconfig.get_config_var("EXT_SUFFIX"))).is_file()
    # mypy finds the installed package's types by its py.typed, as a user's
    # mypy does, with no path given.
    if shutil.which("mypy") is not None:
        folder = tmp_path / "mypy"
        folder.mkdir()
        env.pop("MYPYPATH", None)
        status, output = run_mypy(folder, USER_SCRIPT, python=python, env=env)
        assert status == 0, output
        status, output = run_mypy(folder, USER_SCRIPT + PLANTED_ERRORS["a misspelt attribute"][0]
                                  + "\n", python=python, env=env)
        assert status == 1 and "hurts" in output, output
