"""lagsf.plot: what each kind draws, read back from the matplotlib Axes and
checked against the result's numbers and an independent least-squares line;
the figure renders; matplotlib is imported only when plot is called."""

import io
import math
import subprocess
import sys
import warnings

import numpy as np
import pytest

import lagsf

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

if not hasattr(lagsf._core, "fit"):
    pytest.skip("the module was built without lagfit", allow_module_level=True)


def walk(n, seed):
    return np.cumsum(np.random.default_rng(seed).standard_normal(n)).astype(np.float32)


def quiet_fit(**keywords):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", lagsf.LagsfWarning)
        return lagsf.fit(**keywords)


@pytest.fixture(scope="module")
def results():
    x = walk(3000, 4)
    return {
        "orders": quiet_fit(series=x, orders=[1, 2, 3, 4], resamples=20),
        # A range asked for, an infinite sum left out of nothing: the points
        # of every lag, the line over 3:60.
        "range": quiet_fit(series=x, lags=(3, 60), resamples=20),
        "no length": quiet_fit(sums=lagsf.lag_sums(x)),
    }


@pytest.fixture
def ax():
    figure, axes = plt.subplots()
    yield axes
    plt.close(figure)


def line_labelled(ax, start):
    found = [line for line in ax.get_lines() if str(line.get_label()).startswith(start)]
    assert len(found) == 1, [line.get_label() for line in ax.get_lines()]
    return found[0]


def points_of(ax):
    """The points: round markers without a line between them (an interval's
    caps are markers too, of another shape)."""
    return [line for line in ax.get_lines()
            if line.get_linestyle() == "None" and line.get_marker() == "o"]


def slope_of(line):
    (x0, x1), (y0, y1) = line.get_xdata()[[0, -1]], line.get_ydata()[[0, -1]]
    return (y1 - y0) / (x1 - x0)


def shaded_span(ax):
    spans = [p for p in ax.patches if p.get_facecolor()[:3] != (1.0, 1.0, 1.0)]
    assert len(spans) == 1
    x = spans[0].get_xy()[:, 0]
    return x.min(), x.max()


@pytest.mark.parametrize("which", ["range", "orders", "no length"])
def test_loglog_draws_the_points_the_line_fitted_to_them_the_range_and_references(
        results, ax, which):
    r = results[which]
    assert lagsf.plot(r, ax, ref=["2/3", 1.5]) is ax
    first, last = r.lags
    curve = np.asarray(r.curve)
    (points,) = points_of(ax)
    lags = np.arange(1, len(curve) + 1)
    assert np.array_equal(points.get_xdata(), np.log(lags))
    assert np.array_equal(points.get_ydata(), curve)
    # The line is the least-squares line of those points over the range,
    # found here independently.
    line = line_labelled(ax, "slope 0.") if r.slope > 0 else line_labelled(ax, "slope -")
    in_range = slice(first - 1, last)
    slope, intercept = np.polyfit(np.log(lags[in_range]), curve[in_range], 1)
    assert np.allclose(line.get_xdata(), np.log([first, last]), rtol=0, atol=1e-15)
    assert slope_of(line) == pytest.approx(slope, rel=1e-9)
    assert line.get_ydata()[0] == pytest.approx(intercept + slope * math.log(first), rel=1e-9)
    assert slope_of(line) == pytest.approx(r.ols_slope, rel=1e-12)
    # Its label gives the slope reported and its interval, as lagfit's legend.
    assert line.get_label().startswith(f"slope {r.slope:.4f}")
    if r.slope_ci is not None:
        assert f"[{r.slope_ci.low:.4f}, {r.slope_ci.high:.4f}], lags {first}:{last}" in \
            line.get_label()
    assert shaded_span(ax) == pytest.approx((math.log(first), math.log(last)), abs=1e-12)
    # Each reference through the line's point at the middle of the range.
    middle = (math.log(first) + math.log(last)) / 2
    for label, value in (("slope 2/3", 2 / 3), ("slope 1.5", 1.5)):
        reference = line_labelled(ax, label)
        assert slope_of(reference) == pytest.approx(value, rel=1e-12)
        x, y = reference.get_xdata(), reference.get_ydata()
        at_middle = y[0] + value * (middle - x[0])
        assert at_middle == pytest.approx(r.ols_intercept + r.ols_slope * middle, rel=1e-12)
    assert ax.get_ylabel() == ("ln S(k)" if r.points is None else "ln(S(k) / (N - k))")


def test_local_slope_draws_every_lags_slope_the_fitted_slope_and_references(results, ax):
    r = results["range"]
    lagsf.plot(r, ax, kind="local-slope", ref=["2/3"])
    (curve,) = [line for line in ax.get_lines() if len(line.get_xdata()) > 2]
    slopes = curve.get_ydata()
    assert np.array_equal(slopes, np.asarray(r.curve_slopes), equal_nan=True)
    # Over the fit range they are the result's local slopes.
    first, last = r.lags
    assert np.array_equal(slopes[first - 1:last], np.asarray(r.local_slopes), equal_nan=True)
    fitted = line_labelled(ax, "ols slope")
    assert list(fitted.get_ydata()) == [r.ols_slope, r.ols_slope]
    assert np.allclose(fitted.get_xdata(), np.log([first, last]))
    assert set(line_labelled(ax, "slope 2/3").get_ydata()) == {2 / 3}
    assert shaded_span(ax) == pytest.approx((math.log(first), math.log(last)), abs=1e-12)


def test_orders_draws_zeta_with_its_intervals_and_the_two_models(results, ax):
    r = results["orders"]
    lagsf.plot(r, ax, kind="orders", ref=["2/3"])
    markers = points_of(ax)
    assert [(m.get_xdata()[0], m.get_ydata()[0]) for m in markers] == \
        [(o.q, o.zeta) for o in r.orders]
    # An order whose moment may be infinite is hollow.
    for m, o in zip(markers, r.orders):
        assert (m.get_markerfacecolor() == "white") == o.moment_may_be_infinite
    bars = [c for c in ax.collections if len(c.get_segments()) == 1]
    drawn = sorted((s[0][0], s[0][1], s[1][1]) for c in bars for s in c.get_segments())
    assert drawn == pytest.approx(sorted((o.q, o.zeta_ci.low, o.zeta_ci.high) for o in r.orders
                                         if o.zeta_ci is not None))
    zeta2 = next(o.zeta for o in r.orders if o.q == 2)
    assert slope_of(line_labelled(ax, "q H")) == pytest.approx(zeta2 / 2, rel=1e-12)
    assert slope_of(line_labelled(ax, "slope 2/3")) == pytest.approx(1 / 3, rel=1e-12)
    curve = line_labelled(ax, "log-normal")
    lam, h = r.intermittency.lambda2, r.intermittency.log_normal_h
    q = curve.get_xdata()
    assert np.allclose(curve.get_ydata(), (h + lam / 2) * q - lam * q * q / 2, rtol=1e-12)


def test_order_curves_start_at_one_point_and_fan_out_by_their_exponents(results, ax):
    r = results["orders"]
    lagsf.plot(r, ax, kind="order-curves")
    first, last = r.intermittency.lags
    for o, points in zip(r.orders, points_of(ax)):
        ln_s = np.asarray(o.ln_s)
        assert np.allclose(points.get_ydata(), (ln_s - ln_s[first - 1])[np.isfinite(ln_s)])
        line = line_labelled(ax, f"q = {o.q:g}")
        assert slope_of(line) == pytest.approx(o.zeta, rel=1e-12)
        assert np.allclose(line.get_xdata(), np.log([first, last]))


def test_without_axes_it_draws_into_the_current_ones_and_the_figure_renders(results):
    figure, (top, bottom) = plt.subplots(2, sharex=True)
    plt.sca(bottom)
    assert lagsf.plot(results["range"], kind="local-slope") is bottom
    lagsf.plot(results["range"], top, ref=["2/3"])
    # A second fit in the same Axes, as lagfit overlays tables: its own colour.
    lagsf.plot(results["orders"], top)
    first, second = points_of(top)
    assert first.get_color() != second.get_color()
    assert line_labelled(top, f"slope {results['orders'].slope:.4f}").get_color() == \
        second.get_color()
    png = io.BytesIO()
    figure.savefig(png, format="png", dpi=50)
    plt.close(figure)
    assert png.getvalue().startswith(b"\x89PNG\r\n\x1a\n")


@pytest.mark.parametrize("call, error, message", [
    (lambda r: lagsf.plot(r, kind="bars"), ValueError, r"^kind must be one of 'loglog'"),
    (lambda r: lagsf.plot(r, kind="orders"), ValueError, r"^kind='orders' .* a fit made with orders"),
    (lambda r: lagsf.plot(r, ref=["2/x"]), ValueError, r"^ref: '2/x' is not a slope"),
    (lambda r: lagsf.plot(r, ref="2/3"), TypeError, r"^ref must be a sequence of slopes"),
    (lambda r: lagsf.plot(r.to_dict()), TypeError, r"^result must be a FitResult"),
])
def test_refusals(results, call, error, message):
    with pytest.raises(error, match=message):
        call(results["range"])


def test_importing_lagsf_imports_no_matplotlib():
    done = subprocess.run([sys.executable, "-c", "import sys, lagsf; "
                           "print('matplotlib' in sys.modules)"],
                          capture_output=True, text=True, check=True)
    assert done.stdout == "False\n"
