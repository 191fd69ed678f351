"""fit's result through its schema: the classes are the schema's, every field
holds the same value as an attribute (the C++ result, through the binding),
in to_dict() and in the real lagfit --json; and what lagfit's text output
prints of the result, from the analysis itself, is what the fields hold."""

import dataclasses
import importlib.util
import json
import math
import os
import pathlib
import re

import numpy as np
import pytest

import lagsf
import programs

PROGRAM = programs.LAGSF
LAGFIT = programs.LAGFIT
SOURCE = pathlib.Path(os.environ.get("LAGSF_SOURCE_DIR",
                                     pathlib.Path(__file__).resolve().parents[2]))

if not hasattr(lagsf._core, "fit"):
    pytest.skip("the module was built without lagfit", allow_module_level=True)


def test_the_result_classes_are_those_of_the_schema():
    spec = importlib.util.spec_from_file_location("generate_results",
                                                  SOURCE / "python" / "generate_results.py")
    generator = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(generator)
    expected = generator.results_module_text(lagsf._core.result_schema())
    written = (SOURCE / "python" / "lagsf" / "_results.py").read_text()
    assert written == expected, (
        "python/lagsf/_results.py is not the schema's: run "
        "python/generate_results.py build/default/python/lagsf/_core*.so")


# ------------------------------------------------------------------ the real program's runs

@pytest.fixture(scope="module")
def runs(tmp_path_factory):
    """Series files and the tables the real lagsf wrote for them: a random
    walk, and a walk seen through white noise of three times its step (a
    crossover near lag 18), 5,000 points each."""
    if PROGRAM is None or LAGFIT is None:
        pytest.skip("LAGSF_PROGRAM or LAGFIT_PROGRAM is not set")
    folder = tmp_path_factory.mktemp("schema")
    rng = np.random.default_rng(5)
    walks = {
        "walk": np.cumsum(rng.standard_normal(5000)),
        "noisy": np.cumsum(rng.standard_normal(5000)) + 3 * rng.standard_normal(5000),
        # A walk with a cycle of period 40 and ten spikes of 50 steps: the
        # checks of what real records bring.
        "spiky": (np.cumsum(rng.standard_normal(5000))
                  + 10 * np.sin(2 * np.pi * np.arange(5000) / 40)
                  + np.where(np.arange(5000) % 500 == 250, 50.0, 0.0)),
        # Too short for an interval.
        "short": np.cumsum(rng.standard_normal(50)),
        # A stationary noise, not a walk.
        "white": rng.standard_normal(5000),
    }
    made = {}
    for name, values in walks.items():
        series = folder / f"{name}.dat"
        series.write_text("".join(f"{v!r}\n" for v in values.astype(np.float32).tolist()))
        # Up to 1,000 points lagsf's table ends at lag N with its math report.
        done = programs.lagsf(folder, [series.name, str(len(values)), f"{name}.table"])
        assert done.returncode == (0 if len(values) > 1000 else 3), done.stderr
        made[name] = (series, folder / f"{name}.table")
    return made


def lagfit(table, *options):
    return programs.lagfit(*options, str(table)).stdout


# Each: the table, lagfit's options, fit's keywords ("SERIES": the series).
CASES = {
    # Without N: no interval, nan where the resamples would give a number.
    "no series length": ("walk", [], {}),
    "the default estimate": ("walk", ["--points", "5000", "--resamples", "20"],
                             {"points": 5000, "resamples": 20}),
    "the scaling range and its crossover": (
        "noisy", ["--points", "5000", "--lags", "auto", "--resamples", "50"],
        {"points": 5000, "lags": "auto", "resamples": 50}),
    "the block bootstrap and the tails": (
        "walk", ["--series", "SERIES", "--interval", "block", "--resamples", "20"],
        {"series": "SERIES", "interval": "block", "resamples": 20}),
    "two orders, without ess": (
        "walk", ["--series", "SERIES", "--orders", "1,2", "--resamples", "20"],
        {"series": "SERIES", "orders": [1, 2], "resamples": 20}),
    "every order, ess and the signed orders": (
        "walk", ["--series", "SERIES", "--orders", "1,2,3,4", "--ess", "--signed", "--lags", "2:60",
                 "--resamples", "20"],
        {"series": "SERIES", "orders": [1, 2, 3, 4], "ess": True, "signed": True,
         "lags": (2, 60), "resamples": 20}),
    # 200 resamples: the checks' levels (0.01) need more than 99.
    "a cycle, spikes and the floor they make": (
        "spiky", ["--series", "SERIES", "--resamples", "200"],
        {"series": "SERIES", "resamples": 200}),
    "a record too short for an interval": ("short", ["--points", "50"], {"points": 50}),
    "a noise analysed as a walk": ("white", ["--series", "SERIES", "--resamples", "20"],
                                   {"series": "SERIES", "resamples": 20}),
    "a noise's profile": ("white", ["--series", "SERIES", "--profile", "--resamples", "20"],
                          {"series": "SERIES", "profile": True, "resamples": 20}),
    "a long series' range by the normal limit": (
        "walk", ["--points", "200000", "--lags", "5:40"], {"points": 200000, "lags": (5, 40)}),
}


def fit_and_lagfit(runs, table_name, options, keywords, *extra):
    series_file, table = runs[table_name]
    x = lagsf.read_series(series_file)
    options = [str(series_file) if o == "SERIES" else o for o in options]
    keywords = {k: (x if isinstance(v, str) and v == "SERIES" else v) for k, v in keywords.items()}
    result = lagsf.fit(lagsf.lag_sums(x), name=str(table), **keywords)
    return result, lagfit(table, *extra, *options)


def as_json(value):
    """An attribute as lagfit's JSON writes it."""
    if isinstance(value, float):
        return None if not math.isfinite(value) else value
    if dataclasses.is_dataclass(value):
        return {f.name: as_json(getattr(value, f.name)) for f in dataclasses.fields(value)
                if not f.name.startswith("_")}
    if isinstance(value, tuple):
        return [as_json(v) for v in value]
    return value


def walk(schema, name, value, data, path, seen):
    """Compares every field of `value`, an object of class `name`, with the
    JSON `data`, and adds the paths of fields that held something to `seen`."""
    fields = schema[name]["fields"]
    attributes = [f.name for f in dataclasses.fields(value) if not f.name.startswith("_")]
    assert attributes == [f["key"] for f in fields], path
    for f in fields:
        key, at = f["key"], f"{name}.{f['key']}"
        attribute = getattr(value, key)
        if key not in data:  # left out when absent (the bootstraps)
            assert attribute is None, path + key
            continue
        expected = data[key]
        if attribute not in (None, ()):
            seen.add(at)
        inner = f["type"].removeprefix("Optional[").removeprefix("Tuple[").split("]")[0]
        inner = inner.removesuffix(", ...")
        if inner in schema and not schema[inner]["list"] and attribute not in (None, ()):
            items = attribute if isinstance(attribute, tuple) else (attribute,)
            listed = expected if isinstance(attribute, tuple) else [expected]
            assert len(items) == len(listed), path + key
            for i, (item, entry) in enumerate(zip(items, listed)):
                assert type(item).__name__ == inner, path + key
                walk(schema, inner, item, entry, f"{path}{key}[{i}].", seen)
        elif attribute == ():
            assert expected in ([], None), path + key  # an empty list, or null (the orders)
        else:
            assert as_json(attribute) == expected, path + key
            if inner == "Interval" and attribute is not None:
                assert type(attribute) is lagsf.Interval, path + key


def test_every_field_holds_the_same_as_an_attribute_in_to_dict_and_in_lagfits_json(runs):
    schema = {c["name"]: c for c in lagsf._core.result_schema()}
    seen = set()
    for table_name, options, keywords in CASES.values():
        result, text = fit_and_lagfit(runs, table_name, options, keywords, "--json")
        data = json.loads(text)
        assert result.to_dict() == data
        walk(schema, "FitResult", result, data, "", seen)
        # A dict read back gives the same objects.
        assert as_json(lagsf.FitResult.from_dict(data)) == as_json(result)
    every = {f"{c['name']}.{f['key']}" for c in schema.values() if not c["list"]
             for f in c["fields"]}
    # Only a CSV column (lagfit --csv) has these, only a table with an
    # infinite sum lags left out, and only walks with a cascade give the
    # integral scale an interval (these cases' are fBm); the C++ suite walks
    # them.
    assert every - seen == {"FitResult.csv_header", "FitResult.csv_gaps", "CsvHeader.first_line",
                            "CsvHeader.decided", "FitResult.left_out",
                            "Magnitudes.integral_scale_ci"}


# ------------------------------------------------------------------ lagfit's text

def six(v):
    return f"{v:.6f}"


N = r"(-?[\d.]+)"  # a number as the text writes it

# What lagfit's text prints of the result: a line's pattern, and the
# numbers the result's fields give for it, as the text writes them (one
# list per line; a result gives no line for a pattern that has none).
TEXT_LINES = [
    (rf"slope      {N}, standard error {N} ", lambda r: [[six(r.slope), six(r.slope_se)]]),
    (rf"95% CI     {N} to {N} ", lambda r: [[six(r.slope_ci.low), six(r.slope_ci.high)]]),
    (rf"slope      {N}$", lambda r: [[six(r.slope)]]),  # without an interval
    (rf"H          {N}$", lambda r: [[six(r.hurst)]]),
    (rf"R²         {N}$", lambda r: [[six(r.r2)]]),
    (rf"H          {N}, 95% CI {N} to {N}",
     lambda r: [[six(r.hurst), six(r.hurst_ci.low), six(r.hurst_ci.high)]]),
    (r"lags       (\d+):(\d+), (\d+) lags fitted",
     lambda r: [[str(r.lags[0]), str(r.lags[1]), str(r.n_lags)]]),
    (r"range      .*, (\d+) ranges checked\)", lambda r: [[str(r.scaling_search.ranges_checked)]]),
    (rf"crossover  lag {N}, 95% CI {N} to {N} .*beside the range: lags (\d+):(\d+), "
     rf"slope {N} \({N} to {N}\)$",
     lambda r: [[f"{r.crossover.lag:.1f}", f"{r.crossover.ci.low:.1f}",
                 f"{r.crossover.ci.high:.1f}", str(r.crossover.other_lags[0]),
                 str(r.crossover.other_lags[1]), six(r.crossover.other_slope),
                 six(r.crossover.other_slope_ci.low), six(r.crossover.other_slope_ci.high)]]),
    (rf"(?:zeta\(q\) {{4}}| {{11}})q = (\S+): {N}, 95% CI {N} to {N}, H\(q\) {N}",
     lambda r: [[f"{o.q:g}", six(o.zeta), six(o.zeta_ci.low), six(o.zeta_ci.high), six(o.h)]
                for o in r.orders]),
    (rf"(?:ess\(q\) {{5}}| {{11}})q = (\S+): {N}, 95% CI {N} to {N}(?: \(extended.*)?$",
     lambda r: [[f"{o.q:g}", six(o.ess), six(o.ess_ci.low), six(o.ess_ci.high)]
                for o in r.orders if o.ess_ci is not None]),
    (rf"lambda2    {N}, 95% CI {N} to {N} .*lags (\d+):(\d+)\)$",
     lambda r: [[six(r.intermittency.lambda2), six(r.intermittency.ci.low),
                 six(r.intermittency.ci.high), str(r.intermittency.lags[0]),
                 str(r.intermittency.lags[1])]]),
    (rf"mf test    p = {N} that lambda2 is 0 \((\d+) fBm series at H = {N}\)",
     lambda r: [[f"{r.multifractal.p_value:.3f}", str(r.multifractal.resamples_fbm),
                 f"{r.multifractal.hurst:.3f}"]]),
    (rf"(?:signed {{5}}| {{11}})q = (\S+): \S+ at all (\d+) lags, exponent {N} of \|M_q\(k\)\|, "
     rf"asymmetry {N}",
     lambda r: [[f"{s.q:g}", str(s.lags), six(s.zeta), six(s.asymmetry)]
                for s in r.signed_orders if s.share == 1 and s.sign != 0]),
]


@pytest.mark.parametrize("table_name, options, keywords", CASES.values(), ids=CASES.keys())
def test_what_the_text_prints_is_what_the_fields_hold(runs, table_name, options, keywords):
    # The text is written from the analysis, not from the result's fields:
    # a field filled from the wrong number shows here.
    result, text = fit_and_lagfit(runs, table_name, options, keywords)
    checked = 0
    for pattern, fields in TEXT_LINES:
        found = [list(m.groups()) for m in map(re.compile(pattern).match, text.splitlines()) if m]
        if found:
            assert found == fields(result), pattern
            checked += 1
    assert checked >= 4
