"""lagsf.plot: lagfit's figure of a fit drawn into matplotlib Axes.

Imported by lagsf.plot when it is called, so that ``import lagsf`` never
imports matplotlib. Everything drawn comes from the result's fields, by
lagfit's rules for its figure: the points are ``curve`` at ln k; the line is
the slope reported over the lags it was fitted to (with ``gls``, the default
estimate, lags 1 to ``gls.lags``, its intercept the mean of y - slope ln k
there; else the least-squares line ``ols_intercept + ols_slope ln k`` of the
fit range), and beside the GLS line the least-squares line of the fit range,
dashed; the legend names the lags of each and takes the corner of the panel
that hides the fewest points and lines; each warning puts a mark in a box of
its own; a reference slope is labelled beside its line in either panel; the
local slopes are ``curve_slopes``, scaled to the lags fitted. The orders'
``ln_s``, ``zeta`` and ``zeta_ci`` and the intermittency's log-normal curve
give the figure of every order.
"""

from __future__ import annotations

import fractions
import importlib
import math
from typing import Any, Callable, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from ._results import FitResult

_KINDS = ("loglog", "local-slope", "orders", "order-curves")

# The fit range's shading and the grey of an order whose moment may be
# infinite, as lagfit draws them.
_SHADE = dict(color="0.85", alpha=0.6, linewidth=0, zorder=0)
_FLAGGED = "0.6"
# A warning's mark, dark red.
_MARK_RED = (0.70, 0.07, 0.07)
# One dash pattern a reference slope, the same in every kind.
_DASHES = [(0, (5, 3)), (0, (1, 2)), (0, (6, 2, 1, 2)), (0, (3, 3, 1, 3, 1, 3))]
# The corners a box of rows may take, in the order lagfit tries them (the
# first of equal ones wins).
_CORNERS = ("upper left", "upper right", "lower right", "lower left")
# A point's radius, in points (markersize 2.5 is its diameter).
_POINT_RADIUS = 1.25


def _references(ref: Sequence[Union[float, str]]) -> List[Tuple[float, str]]:
    """Each slope of `ref` as (value, label): a number, or a fraction P/Q as text."""
    slopes = []
    for item in ref:
        try:
            value = float(fractions.Fraction(item)) if isinstance(item, str) else float(item)
        except (ValueError, ZeroDivisionError, TypeError):
            raise ValueError(f"ref: {item!r} is not a slope; give numbers or fractions as text "
                             f"(e.g. ref=['2/3', 1])") from None
        if not math.isfinite(value):
            raise ValueError(f"ref: {item!r} is not a finite slope")
        slopes.append((value, item if isinstance(item, str) else f"{value:g}"))
    return slopes


def _dash(i: int) -> Any:
    return _DASHES[i % len(_DASHES)]


# --- The figure's model: what lagfit's plotTableOf makes of a result ---------


class _Line(NamedTuple):
    """y = intercept + slope x from first_x to last_x (x = ln k)."""
    slope: float
    intercept: float
    first_x: float
    last_x: float

    def at(self, x: float) -> float:
        return self.intercept + self.slope * x


class _Table:
    """One fit as the figure draws it (lagfit's PlotTable)."""

    def __init__(self, result: FitResult) -> None:
        self.name = result.table
        curve = result.curve
        # ln k by the C library's log, as lagfit takes it, the finite lags only.
        self.x = [math.log(k) for k in range(1, len(curve) + 1) if math.isfinite(curve[k - 1])]
        self.y = [float(v) for v in curve if math.isfinite(v)]
        self.xy = np.array([self.x, self.y], dtype=float).reshape(2, -1)
        self.local_x = [math.log(k) for k in range(1, len(result.curve_slopes) + 1)]
        self.local_slope = [float(v) for v in result.curve_slopes]
        self.local_xy = np.array([self.local_x, self.local_slope], dtype=float).reshape(2, -1)
        first, last = result.lags
        self.fit_first_x, self.fit_last_x = math.log(first), math.log(last)
        self.least_squares: Optional[_Line] = None
        self.least_squares_text = ""
        self.slope = float(result.slope)
        if result.gls is not None:
            # The GLS estimate is of lags 1 to K: its line runs there, through
            # the mean of y - slope x over those lags.
            first, last = 1, result.gls.lags
            total, count = 0.0, 0
            for x, y in zip(self.x, self.y):
                if math.exp(x) > last + 0.5:
                    break
                total += y - self.slope * x
                count += 1
            intercept = total / count if count > 0 else result.ols_intercept
            self.line = _Line(self.slope, intercept, 0.0, math.log(last))
            self.least_squares = _Line(result.ols_slope, result.ols_intercept, self.fit_first_x,
                                       self.fit_last_x)
            self.least_squares_text = (f"least squares {result.ols_slope:.4f}, "
                                       f"lags {result.lags[0]}:{result.lags[1]}")
        else:
            self.line = _Line(self.slope, result.ols_intercept, self.fit_first_x,
                              self.fit_last_x)
        how = "GLS, " if result.gls is not None else ""
        if result.slope_ci is not None:
            low, high = result.slope_ci
            self.summary = (f"slope {result.slope:.4f} [{low:.4f}, {high:.4f}], "
                            f"{how}lags {first}:{last}")
        else:
            self.summary = f"slope {result.slope:.4f}, {how}lags {first}:{last}"
        self.marks: List[str] = []
        for w in result.warnings:
            mark = warning_mark(w.kind, result)
            if mark and mark not in self.marks:
                self.marks.append(mark)

    def lines(self) -> List[_Line]:
        return [self.line] + ([self.least_squares] if self.least_squares else [])


_MARKS = {
    "line": "no single exponent",
    "noise": "noise? (--profile)",
    "cycle": "cycle",
    "measurement-noise": "noise floor",
    "volatility": "volatility clustering",
    "spikes": "spikes",
    "tails": "heavy tails",
    "edge": "edge of fBm",
    "range": "far lags",
}


def _rounded(v: float) -> int:
    """The nearest whole number, halves away from zero (C's lround)."""
    whole = math.floor(abs(v))
    whole += abs(v) - whole >= 0.5
    return int(math.copysign(whole, v))


def warning_mark(kind: str, result: FitResult) -> str:
    """A warning's short mark on the figure ("line" -> "no single exponent"), the
    cycle's with its half period ("cycle near lag 61"); empty for a kind without one."""
    if kind == "cycle" and result.cycle is not None and result.cycle.period > 0:
        return f"cycle near lag {_rounded(result.cycle.period / 2)}"
    return _MARKS.get(kind, "")


class _Range:
    """A data range taken in value by value, the non-finite passed over."""

    def __init__(self) -> None:
        self.lo, self.hi = math.inf, -math.inf

    def add(self, v: float) -> None:
        if math.isfinite(v):
            self.lo, self.hi = min(self.lo, v), max(self.hi, v)

    def pad(self, fraction: float) -> Tuple[float, float]:
        """Widened by `fraction` of its span each side ([0, 1] when empty; a
        span under 1e-9 widened to 1 first)."""
        if not self.lo <= self.hi:
            self.lo, self.hi = 0.0, 1.0
        if self.hi - self.lo < 1e-9:
            self.lo, self.hi = self.lo - 0.5, self.hi + 0.5
        p = (self.hi - self.lo) * fraction
        return self.lo - p, self.hi + p


# --- Boxes on the page, in pixels with y downwards, as lagfit lays them out --

_Box = Tuple[float, float, float, float]  # left, top, right, bottom


def _holds(b: _Box, x: float, y: float) -> bool:
    return b[0] <= x <= b[2] and b[1] <= y <= b[3]


def _overlaps(a: _Box, b: _Box) -> bool:
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def _inside(inner: _Box, outer: _Box) -> bool:
    return (inner[0] >= outer[0] and inner[2] <= outer[2] and inner[1] >= outer[1]
            and inner[3] <= outer[3])


def _grown(b: _Box, by: float) -> _Box:
    return (b[0] - by, b[1] - by, b[2] + by, b[3] + by)


def _crosses(b: _Box, x0: float, y0: float, x1: float, y1: float) -> bool:
    """Whether the segment passes through the box (clipped against each side)."""
    t0, t1 = 0.0, 1.0
    dx, dy = x1 - x0, y1 - y0
    for p, q in ((-dx, x0 - b[0]), (dx, b[2] - x0), (-dy, y0 - b[1]), (dy, b[3] - y0)):
        if p == 0.0:
            if q < 0.0:
                return False
            continue
        t = q / p
        if p < 0.0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
        if t0 > t1:
            return False
    return True


def _crossings(b: _Box, x0: Any, y0: Any, x1: Any, y1: Any) -> int:
    """How many of the segments (arrays of their ends) pass through the box:
    _crosses of each at once."""
    t0, t1 = np.zeros(len(x0)), np.ones(len(x0))
    dx, dy = x1 - x0, y1 - y0
    missed = np.zeros(len(x0), dtype=bool)
    for p, q in ((-dx, x0 - b[0]), (dx, b[2] - x0), (-dy, y0 - b[1]), (dy, b[3] - y0)):
        flat = p == 0.0
        missed |= flat & (q < 0.0)
        with np.errstate(divide="ignore", invalid="ignore"):
            t = np.where(flat, 0.0, q / np.where(flat, 1.0, p))
        t0 = np.where(~flat & (p < 0.0), np.maximum(t0, t), t0)
        t1 = np.where(~flat & (p > 0.0), np.minimum(t1, t), t1)
        missed |= t0 > t1
    return int(np.count_nonzero(~missed))


class _Frame:
    """The Axes on the page: data to pixels (y downwards) and back, for the
    linear scales the figure sets."""

    def __init__(self, ax: Any) -> None:
        self.height = ax.figure.bbox.height
        (self.x_lo, self.x_hi), (self.y_lo, self.y_hi) = ax.get_xlim(), ax.get_ylim()
        box = ax.bbox
        self.box: _Box = (box.x0, self.height - box.y1, box.x1, self.height - box.y0)
        self._x_scale = (box.x1 - box.x0) / (self.x_hi - self.x_lo)
        self._y_scale = (box.y1 - box.y0) / (self.y_hi - self.y_lo)
        self._back = ax.transData.inverted()
        self.dpi = ax.figure.dpi

    def px(self, x: Any) -> Any:
        return self.box[0] + (x - self.x_lo) * self._x_scale

    def py(self, y: Any) -> Any:
        return self.box[3] - (y - self.y_lo) * self._y_scale

    def data(self, px: float, py: float) -> Tuple[float, float]:
        x, y = self._back.transform((px, self.height - py))
        return float(x), float(y)

    def extent(self, artist: Any, renderer: Any) -> _Box:
        b = artist.get_window_extent(renderer)
        return (b.x0, self.height - b.y1, b.x1, self.height - b.y0)

    def points(self, size: float) -> float:
        """A size in points as pixels."""
        return size * self.dpi / 72


def _count(b: _Box, px: Any, py: Any) -> int:
    """How many of the points (pixel arrays) lie in the box, edges included."""
    return int(np.count_nonzero((px >= b[0]) & (px <= b[2]) & (py >= b[1]) & (py <= b[3])))


def _renderer(figure: Any) -> Any:
    get = getattr(figure.canvas, "get_renderer", None)
    return get() if get is not None else figure._get_renderer()


def _font_sizes() -> Tuple[float, float]:
    """The text's size and the legend's ("small"), in points."""
    font_manager = importlib.import_module("matplotlib.font_manager")
    size = float(font_manager.FontProperties().get_size_in_points())
    small = float(font_manager.FontProperties(size="small").get_size_in_points())
    return size, small


def _least_hiding(ax: Any, frame: _Frame, make: Callable[[str], Any],
                  hidden: Callable[[_Box], float]) -> Tuple[str, _Box]:
    """The corner where the box of rows `make(loc)` builds (not added to the
    Axes) hides the least by `hidden` (the first of equal corners), and its box."""
    renderer = _renderer(ax.figure)
    best: Optional[Tuple[float, str, _Box]] = None
    for loc in _CORNERS:
        b = frame.extent(make(loc), renderer)
        n = hidden(b)
        if best is None or n < best[0]:
            best = (n, loc, b)
    assert best is not None
    return best[1], best[2]


# --- The log-log panel -------------------------------------------------------


class _Reference(NamedTuple):
    value: float
    label: str
    line: Any  # its Line2D in the Axes


class _Figure:
    """What lagsf.plot has drawn into one Axes: its fits, their lines and the
    references, so that a fit drawn into the same Axes is laid out with the
    others (lagfit's overlaid tables)."""

    def __init__(self) -> None:
        self.tables: List[_Table] = []
        self.handles: List[Any] = []  # the fitted lines the legend names, in order
        self.references: List[_Reference] = []
        self.legend: Any = None
        self.marks: Any = None
        self.labels: List[Any] = []  # the references' label texts
        self.span: Any = None  # the fit ranges' shading


def _figure_of(ax: Any, kind: str) -> _Figure:
    """The fits of `kind` already in the Axes; none once the Axes were cleared
    (their shading is gone)."""
    figures = ax.__dict__.setdefault("_lagsf_figures", {})
    figure = figures.get(kind)
    if figure is None or figure.span not in ax.patches:
        figure = figures[kind] = _Figure()
    return figure


def _shade(ax: Any, figure: _Figure) -> None:
    """One shading from the first fit's first lag to the last one's last, as
    lagfit shades overlaid tables: shadings laid over each other would darken."""
    if figure.span is not None:
        figure.span.remove()
    lo = min(t.fit_first_x for t in figure.tables)
    hi = max(t.fit_last_x for t in figure.tables)
    figure.span = ax.axvspan(lo, hi, **_SHADE)


def _anchor(figure: _Figure) -> Tuple[float, float]:
    """Where the reference lines pass: the first fit's line at the middle of its lags."""
    line = figure.tables[0].line
    x0 = (line.first_x + line.last_x) / 2
    return x0, line.at(x0)


def _upper_ranges(figure: _Figure) -> Tuple[Tuple[float, float], Tuple[float, float]]:
    """ln k from 0 over every fit's lags; the points, each fitted line at its ends
    and each reference at the ends of the first fit's range."""
    x, y = _Range(), _Range()
    x.add(0.0)
    for t in figure.tables:
        for v in t.x:
            x.add(v)
        for v in t.y:
            y.add(v)
        for line in t.lines():
            y.add(line.at(line.first_x))
            y.add(line.at(line.last_x))
    x0, y0 = _anchor(figure)
    first = figure.tables[0]
    for r in figure.references:
        y.add(y0 + r.value * (first.fit_first_x - x0))
        y.add(y0 + r.value * (first.fit_last_x - x0))
    return x.pad(0.03), y.pad(0.06)


def _samples(first: float, last: float, step: float) -> List[float]:
    xs = []
    x = first
    while x <= last:
        xs.append(x)
        x += step
    return xs


def _hidden(figure: _Figure, f: _Frame, b: _Box) -> int:
    """What a box in the log-log panel would hide: each point five, each of the
    200 samples across the panel of a fitted or reference line one."""
    n = 0
    step = (f.x_hi - f.x_lo) / 200
    for t in figure.tables:
        n += 5 * _count(b, f.px(t.xy[0]), f.py(t.xy[1]))
        for line in t.lines():
            x = np.array(_samples(line.first_x, line.last_x, step))
            n += _count(b, f.px(x), f.py(line.intercept + line.slope * x))
    x0, y0 = _anchor(figure)
    x = np.array(_samples(f.x_lo, f.x_hi, step))
    for r in figure.references:
        y = y0 + r.value * (x - x0)
        seen = (y >= f.y_lo) & (y <= f.y_hi)
        n += _count(b, f.px(x[seen]), f.py(y[seen]))
    return n


def _lay_out_legend(ax: Any, figure: _Figure, f: _Frame) -> _Box:
    """The legend of the fitted lines in the corner where it hides the least."""
    legend_module = importlib.import_module("matplotlib.legend")
    labels = [h.get_label() for h in figure.handles]

    def make(loc: str) -> Any:
        return legend_module.Legend(ax, figure.handles, labels, loc=loc, fontsize="small")

    loc, box = _least_hiding(ax, f, make, lambda b: _hidden(figure, f, b))
    ax.legend(figure.handles, labels, loc=loc, fontsize="small")
    return box


def _lay_out_marks(ax: Any, figure: _Figure, f: _Frame, legend: _Box,
                   font: float) -> Optional[_Box]:
    """The warnings' marks, red rows in a box of their own, in the corner clear
    of the legend where they hide the least."""
    if figure.marks is not None:
        figure.marks.remove()
        figure.marks = None
    several = len(figure.tables) > 1
    rows = [f"{t.name}: {m}" if several else m for t in figure.tables for m in t.marks]
    if not rows:
        return None
    legend_module = importlib.import_module("matplotlib.legend")
    lines = importlib.import_module("matplotlib.lines")
    cross = lines.Line2D([], [], color=_MARK_RED, marker="+", markersize=7, markeredgewidth=1.2,
                         linestyle="none")
    taken = _grown(legend, f.points(0.2 * font))

    def make(loc: str) -> Any:
        return legend_module.Legend(ax, [cross] * len(rows), rows, loc=loc, fontsize="small",
                                    labelcolor=_MARK_RED)

    def hidden(b: _Box) -> int:
        return _hidden(figure, f, b) + (1000000 if _overlaps(b, taken) else 0)

    loc, box = _least_hiding(ax, f, make, hidden)
    figure.marks = ax.add_artist(make(loc))
    figure.marks.set_gid("lagsf marks")
    return box


def _visible_part(f: _Frame, x0: float, y0: float, slope: float) -> Optional[Tuple[float, float]]:
    """The ln k at the two ends of the reference line's part inside the panel."""
    lo, hi = f.x_lo, f.x_hi
    if slope != 0.0:
        xa, xb = sorted((x0 + (f.y_lo - y0) / slope, x0 + (f.y_hi - y0) / slope))
        lo, hi = max(lo, xa), min(hi, xb)
    elif y0 < f.y_lo or y0 > f.y_hi:
        return None
    return (lo, hi) if lo < hi else None


def _label_cost(cost: float, figure: _Figure, f: _Frame, i: int, b: _Box, taken: List[_Box],
                gap: float, radius: float) -> float:
    """A label's cost on top of `cost`: a box taken a million, another line
    passing within `gap` a thousand, each point it would hide three."""
    for box in taken:
        if _overlaps(b, box):
            cost += 1e6
    near = _grown(b, gap)
    x0, y0 = _anchor(figure)
    for j, r in enumerate(figure.references):
        if j != i and _crosses(near, f.px(f.x_lo), f.py(y0 + r.value * (f.x_lo - x0)),
                               f.px(f.x_hi), f.py(y0 + r.value * (f.x_hi - x0))):
            cost += 1e3
    for t in figure.tables:
        for line in t.lines():
            if _crosses(near, f.px(line.first_x), f.py(line.at(line.first_x)),
                        f.px(line.last_x), f.py(line.at(line.last_x))):
                cost += 1e3
        cost += 3 * _count(_grown(b, radius + gap), f.px(t.xy[0]), f.py(t.xy[1]))
    return cost


def _text(ax: Any, text: str) -> Any:
    return ax.text(0, 0, text, fontsize="small", color="0.2", ha="left", va="top", zorder=4)


def _place(label: Any, f: _Frame, b: _Box) -> None:
    label.set_position(f.data(b[0], b[1]))


def _lay_out_reference_labels(ax: Any, figure: _Figure, f: _Frame, taken: List[_Box],
                              font: float) -> None:
    """Each reference's label, "slope 2/3", beside its line on the side away from
    it, at the point nearest the line's far end where it costs least; none where
    no place is clear of the legend, the marks and the labels before it."""
    renderer = _renderer(ax.figure)
    within = _grown(f.box, -f.points(0.2 * font))
    gap = f.points(0.25 * font)
    radius = f.points(_POINT_RADIUS)
    x0, y0 = _anchor(figure)
    for i, r in enumerate(figure.references):
        label = _text(ax, f"slope {r.label}")
        figure.labels.append(label)
        part = _visible_part(f, x0, y0, r.value)
        ink = f.extent(label, renderer)
        w, h = ink[2] - ink[0], ink[3] - ink[1]
        best, where = math.inf, None
        if part is not None:
            lo, hi = part
            for s in range(161):
                x = hi - (hi - lo) * s / 160
                px, py = f.px(x), f.py(y0 + r.value * (x - x0))
                # A rising line leaves below-right and above-left of its points
                # free (y downwards); a falling one above-right and below-left.
                if r.value > 0:
                    sides = [(px + gap, py + gap, px + gap + w, py + gap + h),
                             (px - gap - w, py - gap - h, px - gap, py - gap)]
                else:
                    sides = [(px + gap, py - gap - h, px + gap + w, py - gap),
                             (px - gap - w, py + gap, px - gap, py + gap + h)]
                for b in sides:
                    if not _inside(b, within):
                        continue
                    cost = _label_cost(0.02 * (f.px(hi) - px), figure, f, i, b, taken, gap,
                                       radius)
                    if cost < best:
                        best, where = cost, b
        if where is None or best >= 1e6:
            label.set_visible(False)
            continue
        _place(label, f, where)
        taken.append(_grown(where, f.points(0.2 * font)))


def _clear_labels(figure: _Figure) -> None:
    for label in figure.labels:
        label.remove()
    figure.labels = []


def _lay_out_loglog(ax: Any, figure: _Figure) -> None:
    (x_lo, x_hi), (y_lo, y_hi) = _upper_ranges(figure)
    ax.set_xlim(x_lo, x_hi)
    ax.set_ylim(y_lo, y_hi)
    x0, y0 = _anchor(figure)
    for r in figure.references:
        ends = np.array([x_lo, x_hi])
        r.line.set_data(ends, y0 + r.value * (ends - x0))
    f = _Frame(ax)
    font, _ = _font_sizes()
    _clear_labels(figure)
    legend = _lay_out_legend(ax, figure, f)
    marks = _lay_out_marks(ax, figure, f, legend, font)
    taken = [_grown(b, f.points(0.2 * font)) for b in (legend, marks) if b is not None]
    _lay_out_reference_labels(ax, figure, f, taken, font)


def _loglog(result: FitResult, ax: Any, references: List[Tuple[float, str]]) -> None:
    figure = _figure_of(ax, "loglog")
    t = _Table(result)
    figure.tables.append(t)
    _shade(ax, figure)
    for value, label in references:
        (line,) = ax.plot([], [], color="0.3", linewidth=0.8,
                          linestyle=_dash(len(figure.references)), label=f"slope {label}")
        figure.references.append(_Reference(value, label, line))
    # The points in the Axes' next colour, so that fits drawn into one Axes
    # are told apart as lagfit's overlaid tables are; the lines in theirs.
    (points,) = ax.plot(t.xy[0], t.xy[1], linestyle="none", marker="o",
                        markersize=2 * _POINT_RADIUS,
                        alpha=0.75, zorder=2)
    colour = points.get_color()
    (reported,) = ax.plot(*_ends(t.line), color=colour, linewidth=1.5, label=t.summary, zorder=3)
    figure.handles.append(reported)
    if t.least_squares is not None:
        (dashed,) = ax.plot(*_ends(t.least_squares), color=colour, linewidth=0.9, linestyle="--",
                            label=t.least_squares_text, zorder=3)
        figure.handles.append(dashed)
    ax.set_xlabel("ln k")
    ax.set_ylabel("ln(S(k) / (N - k))" if result.points is not None else "ln S(k)")
    _lag_axis(ax, len(result.curve))
    _lay_out_loglog(ax, figure)


def _ends(line: _Line) -> Tuple[Any, Any]:
    """The line's two ends, x and y."""
    x = np.array([line.first_x, line.last_x])
    return x, np.array([line.at(line.first_x), line.at(line.last_x)])


def _lag_axis(ax: Any, last: int) -> None:
    """The lag k itself along the top, at the powers of ten, as lagfit's figure has it
    (once, when several fits are drawn into the Axes)."""
    if getattr(ax, "_lagsf_lag_axis", None) in ax.child_axes:
        return
    top = ax._lagsf_lag_axis = ax.secondary_xaxis("top", functions=(np.exp, _safe_log))
    top.set_xticks([10.0**p for p in range(0, len(str(max(last, 1))))])
    top.set_xticklabels([str(10**p) for p in range(0, len(str(max(last, 1))))])
    top.set_xlabel("lag k")


def _safe_log(k: Any) -> Any:
    # matplotlib asks for the inverse over the whole view, where k may be 0.
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.log(k)


# --- The local-slope panel ---------------------------------------------------


def _lower_ranges(figure: _Figure) -> Tuple[Tuple[float, float], Tuple[float, float]]:
    """ln k as in the log-log panel; the middle 96 % of the local slopes of the
    lags fitted (the curve outside them would flatten the part fitted), the
    fitted slopes and the references."""
    x, y = _Range(), _Range()
    x.add(0.0)
    slopes = []
    for t in figure.tables:
        for v in t.x:
            x.add(v)
        lo = min(t.fit_first_x, t.line.first_x) - 1e-9
        hi = max(t.fit_last_x, t.line.last_x) + 1e-9
        slopes += [s for lx, s in zip(t.local_x, t.local_slope)
                   if math.isfinite(s) and lo <= lx <= hi]
    slopes.sort()
    if slopes:
        y.add(slopes[len(slopes) * 2 // 100])
        y.add(slopes[min(len(slopes) - 1, len(slopes) * 98 // 100)])
    for t in figure.tables:
        for line in t.lines():
            y.add(line.slope)
    for r in figure.references:
        y.add(r.value)
    return x.pad(0.03), y.pad(0.1)


def _hidden_slopes(figure: _Figure, f: _Frame, b: _Box) -> int:
    """The stretches of the local-slope curve and the fitted slopes' lines
    (ten each) a box in the local-slope panel would cross."""
    n = 0
    for t in figure.tables:
        for line in t.lines():
            n += 10 * _crosses(b, f.px(line.first_x), f.py(line.slope), f.px(line.last_x),
                               f.py(line.slope))
        x, y = f.px(t.local_xy[0]), f.py(t.local_xy[1])
        both = np.isfinite(y[:-1]) & np.isfinite(y[1:])
        n += _crossings(b, x[:-1][both], y[:-1][both], x[1:][both], y[1:][both])
    return n


def _lay_out_lower_labels(ax: Any, figure: _Figure, f: _Frame, font: float) -> None:
    """Each reference's label beside its level, above or below it, nearest the
    right end where it crosses the fewest stretches of the curve and none of the
    labels before it; none where it finds no room."""
    renderer = _renderer(ax.figure)
    gap = f.points(0.2 * font)
    within = _grown(f.box, -f.points(0.2 * font))
    taken: List[_Box] = []
    for r in figure.references:
        label = _text(ax, f"slope {r.label}")
        figure.labels.append(label)
        ink = f.extent(label, renderer)
        w, h = ink[2] - ink[0], ink[3] - ink[1]
        y = f.py(r.value)
        fewest, where = math.inf, None
        for step in range(61):
            right = within[2] - (within[2] - within[0] - w) * step / 60
            for b in ((right - w, y - gap - h, right, y - gap),
                      (right - w, y + gap, right, y + gap + h)):
                if not _inside(b, within) or any(_overlaps(_grown(b, gap), t) for t in taken):
                    continue
                crossed = _hidden_slopes(figure, f, _grown(b, 0.5 * gap))
                if crossed < fewest:
                    fewest, where = crossed, b
            if fewest == 0:
                break
        if where is None:
            label.set_visible(False)
            continue
        _place(label, f, where)
        taken.append(where)


def _local_slope(result: FitResult, ax: Any, references: List[Tuple[float, str]]) -> None:
    figure = _figure_of(ax, "local-slope")
    t = _Table(result)
    figure.tables.append(t)
    _shade(ax, figure)
    for value, label in references:
        line = ax.axhline(value, color="0.3", linewidth=0.8,
                          linestyle=_dash(len(figure.references)), label=f"slope {label}")
        figure.references.append(_Reference(value, label, line))
    # A NaN breaks the line, as lagfit's line breaks where a slope is none.
    (curve,) = ax.plot(t.local_xy[0], t.local_xy[1], linewidth=1.0, zorder=2)
    colour = curve.get_color()
    if t.least_squares is not None:
        ls = t.least_squares
        ax.plot(np.array([ls.first_x, ls.last_x]), np.array([ls.slope, ls.slope]), color=colour,
                linewidth=0.9, linestyle="--", label=t.least_squares_text, zorder=3)
    ax.plot(np.array([t.line.first_x, t.line.last_x]), np.array([t.slope, t.slope]),
            color=colour, linewidth=1.5, label=t.summary, zorder=3)
    ax.set_xlabel("ln k")
    ax.set_ylabel("d ln S / d ln k")
    (x_lo, x_hi), (y_lo, y_hi) = _lower_ranges(figure)
    ax.set_xlim(x_lo, x_hi)
    ax.set_ylim(y_lo, y_hi)
    _clear_labels(figure)
    font, _ = _font_sizes()
    _lay_out_lower_labels(ax, figure, _Frame(ax), font)


def _orders_of(result: FitResult) -> Tuple[Any, Any]:
    """The orders and their intermittency; refused for a fit without orders."""
    if not result.orders or result.intermittency is None:
        raise ValueError("kind='orders' and 'order-curves' draw the orders of a fit made with "
                         "orders (e.g. fit(series=x, orders=[1, 2, 3, 4]))")
    return result.orders, result.intermittency


def _zeta2(result: FitResult) -> float:
    """zeta(2) of the monofractal line q H, H = zeta(2) / 2: order 2's exponent
    when it was asked for, else the test's H (zeta(2) / 2 kept inside (0, 1))."""
    for o in result.orders:
        if o.q == 2:
            return float(o.zeta)
    assert result.multifractal is not None
    return 2 * result.multifractal.hurst


def _exponents(result: FitResult, ax: Any, references: List[Tuple[float, str]]) -> None:
    orders, intermittency = _orders_of(result)
    top = max(o.q for o in orders)
    q = np.linspace(0, top + 0.5, 201)
    hurst = _zeta2(result) / 2
    ax.plot(q, hurst * q, color="0.1", linewidth=0.9, linestyle=_dash(0),
            label=f"q H, H = {hurst:.3f}")
    for i, (value, label) in enumerate(references):
        ax.plot(q, value * q / 2, color="0.3", linewidth=0.8, linestyle=_dash(i + 1),
                label=f"slope {label}")
    lam = intermittency.lambda2
    h = intermittency.log_normal_h
    if math.isfinite(lam) and math.isfinite(h):
        ax.plot(q, (h + lam / 2) * q - lam * q * q / 2, color="0.1", linewidth=0.9,
                label=f"log-normal, lambda2 = {lam:.3f}")
    for i, o in enumerate(orders):
        flagged = o.moment_may_be_infinite
        colour = _FLAGGED if flagged else f"C{i % 10}"
        if o.zeta_ci is not None:
            ax.errorbar([o.q], [o.zeta], yerr=[[o.zeta - o.zeta_ci.low], [o.zeta_ci.high - o.zeta]],
                        color=colour, linestyle="none", capsize=3, linewidth=0.9)
        ax.plot([o.q], [o.zeta], linestyle="none", marker="o", markersize=5,
                markerfacecolor="white" if flagged else colour, markeredgecolor=colour,
                label="moment may be infinite" if flagged else None, zorder=3)
    ax.set_xlim(0, top + 0.5)
    ax.set_xlabel("q")
    ax.set_ylabel("zeta(q)")
    ax.legend(fontsize="small")


def _order_curves(result: FitResult, ax: Any) -> None:
    orders, intermittency = _orders_of(result)
    first, last = intermittency.lags
    ax.axvspan(math.log(first), math.log(last), **_SHADE)
    # Each curve from the first fitted lag where it has a value, k0: the
    # curves then fan out by their slopes from one point.
    lead = orders[0].ln_s
    k0 = first
    while k0 < len(lead) and not math.isfinite(lead[k0 - 1]):
        k0 += 1
    for i, o in enumerate(orders):
        colour = _FLAGGED if o.moment_may_be_infinite else f"C{i % 10}"
        at = o.ln_s[k0 - 1]
        ln_s = np.asarray(o.ln_s, dtype=float) - at
        x = np.log(np.arange(1, len(ln_s) + 1))
        ends = np.log([first, last])
        ax.plot(ends, o.intercept - at + o.zeta * ends, color=colour, linewidth=1.2,
                label=f"q = {o.q:g}")
        finite = np.isfinite(ln_s)
        ax.plot(x[finite], ln_s[finite], linestyle="none", marker="o", markersize=2.5,
                markerfacecolor="none" if o.moment_may_be_infinite else colour,
                markeredgecolor=colour, alpha=0.75)
    ax.set_xlabel("ln k")
    ax.set_ylabel(f"ln(S_q(k) / S_q({k0}))")
    ax.legend(fontsize="small")


def plot(result: FitResult, ax: Any, *, kind: str, ref: Sequence[Union[float, str]]) -> Any:
    if not isinstance(result, FitResult):
        raise TypeError(f"result must be a FitResult (what lagsf.fit returns), not "
                        f"{type(result).__name__}")
    if kind not in _KINDS:
        raise ValueError(f"kind must be one of {', '.join(map(repr, _KINDS))}, not {kind!r}")
    if isinstance(ref, (str, bytes)):
        raise TypeError("ref must be a sequence of slopes (e.g. ref=['2/3', 1]), not a str")
    references = _references(ref)
    if ax is None:
        ax = importlib.import_module("matplotlib.pyplot").gca()
    if kind == "loglog":
        _loglog(result, ax, references)
    elif kind == "local-slope":
        _local_slope(result, ax, references)
    elif kind == "orders":
        _exponents(result, ax, references)
    else:
        _order_curves(result, ax)
    return ax
