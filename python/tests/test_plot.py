"""lagsf.plot: what each kind draws, read back from the matplotlib Axes and
checked against the result's numbers, an independent least-squares line and
mean, and the words, marks and corner of lagfit's figure of the sample
series; the figure renders; matplotlib is imported only when plot is
called."""

import dataclasses
import io
import math
import os
import pathlib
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
        "default": quiet_fit(series=x, resamples=20),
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


def legend_texts(legend):
    return [t.get_text() for t in legend.get_texts()]


def marks_of(ax):
    """The warnings' box of marks: a legend of its own, or None."""
    found = [c for c in ax.get_children() if c.get_gid() == "lagsf marks"]
    assert len(found) <= 1
    return found[0] if found else None


def shown_texts(ax):
    return [t for t in ax.texts if t.get_visible()]


def pixel_points(ax):
    (points,) = points_of(ax)
    return ax.transData.transform(np.column_stack([points.get_xdata(), points.get_ydata()]))


def boxes_overlap(a, b):
    return a.x0 < b.x1 and b.x0 < a.x1 and a.y0 < b.y1 and b.y0 < a.y1


# The cases of the log-log panel: a default fit (the GLS estimate of lags
# 1..K and the least-squares line of the range beside it), a range asked for
# and sums without N (no GLS: the least-squares line is the one reported).
@pytest.mark.parametrize("which", ["default", "range", "orders", "no length"])
def test_loglog_draws_the_reported_estimate_over_its_own_lags_and_says_so(results, ax, which):
    r = results[which]
    assert lagsf.plot(r, ax, ref=["2/3", 1.5]) is ax
    first, last = r.lags
    curve = np.asarray(r.curve)
    lags = np.arange(1, len(curve) + 1)
    (points,) = points_of(ax)
    finite = np.isfinite(curve)
    # ln k by the C library's log, as lagfit takes it (numpy's differs in
    # the last place at some k).
    assert np.array_equal(points.get_xdata(), [math.log(k) for k in lags[finite]])
    assert np.array_equal(points.get_ydata(), curve[finite])
    # The least-squares line of the fit range, found here independently.
    in_range = slice(first - 1, last)
    ls_slope, ls_intercept = np.polyfit(np.log(lags[in_range]), curve[in_range], 1)
    ci = f" [{r.slope_ci.low:.4f}, {r.slope_ci.high:.4f}]" if r.slope_ci is not None else ""
    if r.gls is not None:
        k = r.gls.lags
        reported = line_labelled(ax, f"slope {r.slope:.4f}{ci}, GLS, lags 1:{k}")
        # Over lags 1..K, through the mean of y - slope ln k there.
        assert np.allclose(reported.get_xdata(), [0.0, math.log(k)], rtol=0, atol=1e-15)
        intercept = np.mean(curve[:k] - r.slope * np.log(lags[:k]))
        assert reported.get_ydata()[0] == pytest.approx(intercept, rel=1e-12)
        dashed = line_labelled(ax, f"least squares {r.ols_slope:.4f}, lags {first}:{last}")
        assert dashed.get_linestyle() == "--" and reported.get_linestyle() == "-"
        assert np.allclose(dashed.get_xdata(), np.log([first, last]), rtol=0, atol=1e-15)
        assert slope_of(dashed) == pytest.approx(ls_slope, rel=1e-9)
        assert dashed.get_ydata()[0] == pytest.approx(ls_intercept + ls_slope * math.log(first),
                                                      rel=1e-9)
        assert r.slope != pytest.approx(r.ols_slope, abs=1e-4)
    else:
        reported = line_labelled(ax, f"slope {r.slope:.4f}{ci}, lags {first}:{last}")
        assert not [line for line in ax.get_lines()
                    if str(line.get_label()).startswith("least squares")]
        assert np.allclose(reported.get_xdata(), np.log([first, last]), rtol=0, atol=1e-15)
        assert reported.get_ydata()[0] == pytest.approx(ls_intercept + ls_slope * math.log(first),
                                                        rel=1e-9)
    # The legend's slope is the slope of the line drawn.
    assert slope_of(reported) == pytest.approx(r.slope, rel=1e-12)
    legend = ax.get_legend()
    assert legend_texts(legend) == [reported.get_label()] + \
        ([dashed.get_label()] if r.gls is not None else [])
    assert shaded_span(ax) == pytest.approx((math.log(first), math.log(last)), abs=1e-12)
    # Each reference through the reported line at the middle of its lags,
    # labelled beside it.
    x0 = reported.get_xdata().mean()
    y0 = reported.get_ydata().mean()
    for label, value in (("slope 2/3", 2 / 3), ("slope 1.5", 1.5)):
        reference = line_labelled(ax, label)
        assert slope_of(reference) == pytest.approx(value, rel=1e-12)
        x, y = reference.get_xdata(), reference.get_ydata()
        assert y[0] + value * (x0 - x[0]) == pytest.approx(y0, rel=1e-12)
    assert sorted(t.get_text() for t in shown_texts(ax)) == ["slope 1.5", "slope 2/3"]
    assert ax.get_ylabel() == ("ln S(k)" if r.points is None else "ln(S(k) / (N - k))")
    # The view holds the points, lagfit's 3 % and 6 % beyond them at most.
    (x_lo, x_hi), (y_lo, y_hi) = ax.get_xlim(), ax.get_ylim()
    assert x_lo < 0 < math.log(lags[finite][-1]) < x_hi
    assert y_lo < curve[finite].min() and curve[finite].max() < y_hi


@pytest.fixture(scope="module")
def sunspots():
    """The sample series: lagfit's figure of it (lagfit --csv, the default
    range) reads "slope 0.5161 [0.4611, 0.5704], GLS, lags 1:20" and "least
    squares 0.7064, lags 1:100", marks the cycle, the line check, the noise
    floor and the volatility, and puts its legend in the lower right corner."""
    source = pathlib.Path(os.environ.get("LAGSF_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
    return quiet_fit(series=lagsf.read_series(str(source / "examples/sunspots-monthly.dat")))


def test_the_sample_series_figure_has_lagfits_words_marks_and_corner(sunspots):
    figure, (top, bottom) = plt.subplots(2, sharex=True)
    lagsf.plot(sunspots, top, ref=["2/3", 1])
    lagsf.plot(sunspots, bottom, kind="local-slope", ref=["2/3", 1])
    legend = top.get_legend()
    assert legend_texts(legend) == ["slope 0.5161 [0.4611, 0.5704], GLS, lags 1:20",
                                    "least squares 0.7064, lags 1:100"]
    # The line drawn is the one the legend names: 0.5161, not the 0.706 of
    # the least-squares line.
    assert slope_of(line_labelled(top, "slope 0.5161")) == pytest.approx(0.5161, abs=5e-5)
    marks = marks_of(top)
    assert legend_texts(marks) == ["cycle near lag 61", "no single exponent", "noise floor",
                                   "volatility clustering"]
    assert {matplotlib.colors.to_rgb(t.get_color()) for t in marks.get_texts()} == \
        {(0.70, 0.07, 0.07)}
    assert legend._loc == 4  # lower right, as lagfit's
    # Neither box sits on the points, nor on the other, nor on a label.
    figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    boxes = [b.get_window_extent(renderer) for b in (legend, marks)]
    assert not boxes_overlap(*boxes)
    xy = pixel_points(top)
    for box in boxes:
        assert not ((xy[:, 0] >= box.x0) & (xy[:, 0] <= box.x1) &
                    (xy[:, 1] >= box.y0) & (xy[:, 1] <= box.y1)).any()
    labels = [t.get_window_extent(renderer) for t in shown_texts(top)]
    assert sorted(t.get_text() for t in shown_texts(top)) == ["slope 1", "slope 2/3"]
    for label in labels:
        assert not any(boxes_overlap(label, box) for box in boxes)
        assert top.bbox.x0 <= label.x0 and label.x1 <= top.bbox.x1
        assert top.bbox.y0 <= label.y0 and label.y1 <= top.bbox.y1
    # Below, each reference labelled just above or below its level.
    for text in shown_texts(bottom):
        value = {"slope 1": 1.0, "slope 2/3": 2 / 3}[text.get_text()]
        box = text.get_window_extent(renderer)
        level = bottom.transData.transform((0, value))[1]
        assert min(abs(box.y0 - level), abs(box.y1 - level)) < 0.5 * box.height
    assert sorted(t.get_text() for t in shown_texts(bottom)) == ["slope 1", "slope 2/3"]
    plt.close(figure)


def test_local_slope_scales_to_the_lags_fitted_and_draws_both_slopes(sunspots, results, ax):
    for r in (sunspots, results["no length"]):
        # Cleared Axes start a new figure.
        ax.clear()
        lagsf.plot(r, ax, kind="local-slope", ref=["2/3"])
        (curve,) = [line for line in ax.get_lines() if len(line.get_xdata()) > 2]
        assert np.array_equal(curve.get_ydata(), np.asarray(r.curve_slopes), equal_nan=True)
        first, last = r.lags
        fitted = [first, last] if r.gls is None else [1, max(last, r.gls.lags)]
        # The view: the middle 96 % of the local slopes of the lags fitted,
        # widened by a tenth; the curve elsewhere may leave it.
        inside = np.sort([s for s in r.curve_slopes[fitted[0] - 1:fitted[1]] if math.isfinite(s)])
        n = len(inside)
        lo, hi = inside[n * 2 // 100], inside[min(n - 1, n * 98 // 100)]
        lo, hi = min(lo, r.slope, r.ols_slope, 2 / 3), max(hi, r.slope, r.ols_slope, 2 / 3)
        assert ax.get_ylim() == pytest.approx((lo - 0.1 * (hi - lo), hi + 0.1 * (hi - lo)))
        reported = line_labelled(ax, f"slope {r.slope:.4f}")
        assert list(reported.get_ydata()) == [r.slope, r.slope]
        if r.gls is not None:
            assert np.allclose(reported.get_xdata(), [0.0, math.log(r.gls.lags)])
            dashed = line_labelled(ax, "least squares")
            assert list(dashed.get_ydata()) == [r.ols_slope, r.ols_slope]
            assert np.allclose(dashed.get_xdata(), np.log([first, last]))
            assert np.nanmin(r.curve_slopes) < ax.get_ylim()[0]
        else:
            assert np.allclose(reported.get_xdata(), np.log([first, last]))
        assert set(line_labelled(ax, "slope 2/3").get_ydata()) == {2 / 3}
        assert [t.get_text() for t in shown_texts(ax)] == ["slope 2/3"]
        assert shaded_span(ax) == pytest.approx((math.log(first), math.log(last)), abs=1e-12)


def warned(result, kinds, period=0.0):
    """The result with warnings of these kinds (and the cycle's period)."""
    cycle = dataclasses.replace(result.cycle, period=period) if result.cycle else None
    return dataclasses.replace(
        result, cycle=cycle,
        warnings=tuple(lagsf.FitWarning(k, "p-value", 0.001, 0.01, "...") for k in kinds))


# Each warning's mark, as lagfit words it; the cycle's with its half period
# rounded as C's lround does (60.5 -> 61, not Python's 60); a kind twice, or
# one without a mark, adds nothing.
@pytest.mark.parametrize("kinds, period, marks", [
    (["line"], 0.0, ["no single exponent"]),
    (["noise", "measurement-noise", "volatility"], 0.0,
     ["noise? (--profile)", "noise floor", "volatility clustering"]),
    (["spikes", "tails", "edge", "range"], 0.0,
     ["spikes", "heavy tails", "edge of fBm", "far lags"]),
    (["cycle", "line"], 121.0, ["cycle near lag 61", "no single exponent"]),
    (["cycle"], 48.9, ["cycle near lag 24"]),
    (["cycle", "cycle"], 0.0, ["cycle"]),
    (["moment", "resamples"], 0.0, []),
    ([], 0.0, []),
])
def test_a_warned_fit_shows_its_marks(results, ax, kinds, period, marks):
    lagsf.plot(warned(results["default"], kinds, period), ax)
    box = marks_of(ax)
    assert (legend_texts(box) if box is not None else []) == marks
    if box is None:
        return
    # A walk's curve rises across the panel: the legend takes the empty
    # upper left, the marks the other empty corner, never the legend's.
    ax.figure.canvas.draw()
    renderer = ax.figure.canvas.get_renderer()
    legend, box = ax.get_legend().get_window_extent(renderer), box.get_window_extent(renderer)
    assert ax.get_legend()._loc == 2 and not boxes_overlap(legend, box)
    xy = pixel_points(ax)
    assert not ((xy[:, 0] >= box.x0) & (xy[:, 0] <= box.x1) &
                (xy[:, 1] >= box.y0) & (xy[:, 1] <= box.y1)).any()


def test_without_axes_it_draws_into_the_current_ones_and_the_figure_renders(results, sunspots):
    figure, (top, bottom) = plt.subplots(2, sharex=True)
    plt.sca(bottom)
    assert lagsf.plot(results["range"], kind="local-slope") is bottom
    lagsf.plot(results["default"], top, ref=["2/3"])
    # A second fit in the same Axes, as lagfit overlays tables: its own
    # colour, its rows after the first's in the legend, one shading over both
    # ranges, its marks named by its table.
    lagsf.plot(sunspots, top)
    first, second = points_of(top)
    assert first.get_color() != second.get_color()
    assert line_labelled(top, f"slope {sunspots.slope:.4f}").get_color() == second.get_color()
    assert len(legend_texts(top.get_legend())) == 4
    assert legend_texts(top.get_legend())[2:] == [
        line_labelled(top, "slope 0.5161").get_label(),
        line_labelled(top, "least squares 0.7064").get_label()]
    assert shaded_span(top) == pytest.approx((0.0, math.log(100)), abs=1e-12)
    assert legend_texts(marks_of(top))[0] == "series: cycle near lag 61"
    assert [t.get_text() for t in shown_texts(top)] == ["slope 2/3"]
    png = io.BytesIO()
    figure.savefig(png, format="png", dpi=50)
    plt.close(figure)
    assert png.getvalue().startswith(b"\x89PNG\r\n\x1a\n")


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
