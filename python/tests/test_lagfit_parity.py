"""Python at parity with lagfit: every option lagfit lists has its keyword (or
is named as command-line only, with the reason), and each keyword gives what
the real lagfit gives for its option: the same text report (summary()), the
same JSON (to_dict()) and the same warnings (LagsfWarning), for the series
alone as `lagfit --csv` takes it, and for the program's table of sums."""

import inspect
import re
import warnings

import numpy as np
import pytest

import lagsf
import programs

PROGRAM = programs.LAGSF
LAGFIT = programs.LAGFIT

if not hasattr(lagsf._core, "fit"):
    pytest.skip("the module was built without lagfit", allow_module_level=True)
if LAGFIT is None:
    pytest.skip("LAGFIT_PROGRAM is not set", allow_module_level=True)

# What each of lagfit's options is in Python: a keyword of fit or of plot,
# or the reason it has none.
KEYWORDS = {
    "--lags": ("fit", "lags"),
    "--points": ("fit", "points"),
    "--weights": ("fit", "weights"),
    "--series": ("fit", "series"),
    "--csv": ("fit", "series"),  # the values alone: fit(series=x)
    "--interval": ("fit", "interval"),
    "--resamples": ("fit", "resamples"),
    "--seed": ("fit", "seed"),
    "--block": ("fit", "block"),
    "--orders": ("fit", "orders"),
    "--ess": ("fit", "ess"),
    "--signed": ("fit", "signed"),
    "--integral-scale": ("fit", "integral_scale"),
    "--threads": ("fit", "threads"),
    "--profile": ("fit", "profile"),
    "--plot": ("plot", "result"),  # lagsf.plot(result)
    "--ref": ("plot", "ref"),
}
COMMAND_LINE_ONLY = {
    "--column": "a column of a file: Python passes the values it read (numpy, pandas)",
    "--header": "the first line of a file: the caller's reader decides",
    "--json": "fit returns the result; to_dict() is the JSON object",
    "--size": "the figure is the caller's: matplotlib's figsize",
    "--font-size": "the figure is the caller's: matplotlib's font sizes",
    "--dpi": "the figure is the caller's: savefig's dpi",
    "-h": "help(lagsf.fit) and help(lagsf.plot)",
    "--help": "help(lagsf.fit) and help(lagsf.plot)",
    "--help-all": "help(lagsf)",
    "--version": "lagsf.__version__",
    "--jobs": "many inputs at once: lagsf.dask.fit_many, or the caller's own pool",
}


def lagfit_options():
    """The options lagfit --help lists, each line's names."""
    help_text = programs.lagfit("--help").stdout
    names = []
    for line in help_text.splitlines():
        match = re.match(r"^  (-[-\w]+(?:, --[-\w]+)?)", line)
        if match:
            names += match.group(1).split(", ")
    return names


def test_every_lagfit_option_has_its_keyword_or_a_reason():
    options = lagfit_options()
    assert len(options) > 20
    assert set(options) == set(KEYWORDS) | set(COMMAND_LINE_ONLY)
    assert not set(KEYWORDS) & set(COMMAND_LINE_ONLY)
    functions = {"fit": lagsf.fit, "plot": lagsf.plot}
    for option, (function, keyword) in KEYWORDS.items():
        assert keyword in inspect.signature(functions[function]).parameters, option


# ------------------------------------------------------------------ the same numbers and words

def walk(n, seed, noise=0.0):
    rng = np.random.default_rng(seed)
    x = np.cumsum(rng.standard_normal(n)) + noise * rng.standard_normal(n)
    return x.astype(np.float32)


def write_column(path, values):
    # Each float32 value as the shortest text that reads back to it (a NaN
    # as NaN, a gap), so that lagfit's reading and Python's values agree.
    path.write_text("".join("NaN\n" if np.isnan(v) else f"{v!r}\n"
                            for v in values.astype(np.float64).tolist()))


@pytest.fixture(scope="module")
def columns(tmp_path_factory):
    """CSV columns and the values behind them: a walk of 4,000 values, the
    same seen through white noise (a crossover, and no line over the default
    range), the walk with gaps, a walk of 60,000 values written in double
    precision (past the program's 50,000, where the sums are formed in
    double precision), white noise (the edge of the model) and a walk of
    steps with heavy tails (Student's t of 1.2 degrees)."""
    folder = tmp_path_factory.mktemp("columns")
    made = {}
    gapped = walk(4000, 3).astype(np.float64)
    gapped[[0, 500, 501, 502, 2999]] = np.nan
    long_walk = np.cumsum(np.random.default_rng(9).standard_normal(60_000))
    noise = np.random.default_rng(2).standard_normal(4000).astype(np.float32)
    heavy = np.cumsum(np.random.default_rng(2).standard_t(1.2, 4000)).astype(np.float32)
    for name, values in (("walk", walk(4000, 3)), ("noisy", walk(4000, 6, noise=4.0)),
                         ("gapped", gapped), ("long", long_walk), ("noise", noise),
                         ("heavy", heavy)):
        path = folder / f"{name}.csv"
        if name == "long":
            path.write_text("".join(f"{v!r}\n" for v in values.tolist()))
        else:
            write_column(path, np.asarray(values))
        made[name] = (path, values)
    return made


def lagfit_run(*arguments):
    """lagfit's text and JSON for the arguments."""
    return programs.lagfit(*arguments).stdout, programs.lagfit_json(*arguments)


def fit_warned(*arguments, **keywords):
    """fit's result and the messages of the LagsfWarnings it issued."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = lagsf.fit(*arguments, **keywords)
    assert all(w.category is lagsf.LagsfWarning for w in caught), [w.message for w in caught]
    return result, [str(w.message) for w in caught]


def lagfit_warnings(text):
    """The warnings of lagfit's text, and its note when it makes no interval."""
    said = [line[11:] for line in text.splitlines() if line.startswith("warning    ")]
    no_interval = [line for line in text.splitlines() if line.startswith("95% CI     none")]
    return said, no_interval


# Each case: the column, lagfit's options, fit's keywords, and the kinds of
# the warnings the case is there for.
COLUMN_CASES = {
    "the default estimate and its interval": ("walk", [], {}, []),
    "a curve that is no line": ("noisy", ["--resamples", "40"], {"resamples": 40}, ["line"]),
    "a noise, not a walk": ("noise", ["--resamples", "20"], {"resamples": 20}, ["noise"]),
    "the profile of a noise": ("noise", ["--profile", "--resamples", "20"],
                               {"profile": True, "resamples": 20}, []),
    "heavy tails and the orders' doubts": (
        "heavy", ["--orders", "1,2,3", "--resamples", "20"], {"orders": [1, 2, 3], "resamples": 20},
        ["spikes", "tails", "moment", "heavy-tails"]),
    "a range, weights, resamples and a seed": (
        "walk", ["--lags", "5:80", "--weights", "log", "--resamples", "40", "--seed", "3"],
        {"lags": (5, 80), "weights": "log", "resamples": 40, "seed": 3}, []),
    "a range past N / 10": ("walk", ["--lags", "10:600", "--resamples", "20"],
                            {"lags": "10:600", "resamples": 20}, ["range"]),
    "the scaling range and its crossover": (
        "noisy", ["--lags", "auto", "--resamples", "30"], {"lags": "auto", "resamples": 30}, []),
    "the block bootstrap": ("walk", ["--interval", "block", "--block", "40", "--resamples", "30"],
                            {"interval": "block", "block": 40, "resamples": 30}, []),
    "the parametric interval asked for, on two threads": (
        "walk", ["--interval", "parametric", "--threads", "2", "--resamples", "20"],
        {"interval": "parametric", "threads": 2, "resamples": 20}, []),
    "every order, ess, the signed orders and an integral scale": (
        "walk", ["--orders", "1,2,3,4", "--ess", "--signed", "--integral-scale", "500",
                 "--resamples", "20"],
        {"orders": [1, 2, 3, 4], "ess": True, "signed": True, "integral_scale": 500,
         "resamples": 20}, []),
    "gaps with orders": ("gapped", ["--orders", "1,2,3", "--resamples", "20"],
                         {"orders": [1, 2, 3], "resamples": 20}, []),
    "a long series, summed in double precision": ("long", ["--resamples", "20"],
                                                  {"resamples": 20}, []),
}


@pytest.mark.parametrize("column, options, keywords, kinds", COLUMN_CASES.values(),
                         ids=COLUMN_CASES.keys())
def test_the_series_alone_is_lagfit_csv(columns, column, options, keywords, kinds):
    path, values = columns[column]
    text, data = lagfit_run("--csv", str(path), "--column", "1", "--header", "no", *options)
    result, said = fit_warned(series=values, name=f"{path}, column 1", **keywords)
    assert result.summary() == text
    # A CSV column's header line is the one thing Python has no file for.
    assert data.pop("csv_header") == {"first_line": "data", "decided": "option"}
    got = result.to_dict()
    assert got.pop("csv_header") is None
    assert got == data
    assert [w.kind for w in result.warnings] == kinds
    warned, no_interval = lagfit_warnings(text)
    assert said[:len(warned)] == warned
    assert len(said) == len(warned) + len(no_interval)
    if no_interval:
        assert said[-1].startswith("no interval with gaps in the series (5 values missing)")


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    """A series file and the table the real lagsf wrote for it (4,000 points)."""
    if PROGRAM is None:
        pytest.skip("LAGSF_PROGRAM is not set")
    folder = tmp_path_factory.mktemp("run")
    series = folder / "walk.dat"
    series.write_text("".join(f"{v!r}\n" for v in walk(4000, 3).tolist()))
    done = programs.lagsf(folder, ["walk.dat", "4000", "walk.table"])
    assert done.returncode == 0, done.stderr
    return series, folder / "walk.table"


# Each case: lagfit's options on the program's table, fit's keywords beside
# the sums ("SERIES": the series).
TABLE_CASES = {
    "no series length": ([], {}),
    "the series length": (["--points", "4000", "--resamples", "20"],
                          {"points": 4000, "resamples": 20}),
    "the series": (["--series", "SERIES", "--resamples", "20"],
                   {"series": "SERIES", "resamples": 20}),
}


@pytest.mark.parametrize("options, keywords", TABLE_CASES.values(), ids=TABLE_CASES.keys())
def test_the_sums_are_lagfit_on_the_programs_table(run, options, keywords):
    series_file, table = run
    x = lagsf.read_series(series_file)
    options = [str(series_file) if o == "SERIES" else o for o in options]
    keywords = {k: (x if isinstance(v, str) and v == "SERIES" else v) for k, v in keywords.items()}
    text, data = lagfit_run(*options, str(table))
    result, said = fit_warned(lagsf.lag_sums(x), name=str(table), **keywords)
    assert result.summary() == text
    assert result.to_dict() == data
    warned, no_interval = lagfit_warnings(text)
    assert said[:len(warned)] == warned
    if no_interval:
        # lagfit: "none without the series length: give --points N or
        # --series FILE", and its note that N - k bends the line.
        assert "without --points N the sums' N - k terms bend the line" in text
        assert said[len(warned):] == [
            "no interval without the series length N: give points=N or series=...; without N "
            "the sums' N - k terms also bend the line"]
    else:
        assert len(said) == len(warned)
