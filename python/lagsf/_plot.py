"""lagsf.plot: lagfit's figure of a fit drawn into matplotlib Axes.

Imported by lagsf.plot when it is called, so that ``import lagsf`` never
imports matplotlib. Everything drawn comes from the result's fields: the
points are ``curve`` at ln k, the line ``ols_intercept + ols_slope ln k`` over
the fit range, the local slopes ``curve_slopes``, the orders' ``ln_s``,
``zeta`` and ``zeta_ci``, and the intermittency's log-normal curve.
"""

from __future__ import annotations

import fractions
import importlib
import math
from typing import Any, List, Sequence, Tuple, Union

import numpy as np

from ._results import FitResult

_KINDS = ("loglog", "local-slope", "orders", "order-curves")

# The fit range's shading and the grey of an order whose moment may be
# infinite, as lagfit draws them.
_SHADE = dict(color="0.85", alpha=0.6, linewidth=0, zorder=0)
_FLAGGED = "0.6"
# One dash pattern a reference slope, the same in every kind.
_DASHES = [(0, (5, 3)), (0, (1, 2)), (0, (6, 2, 1, 2)), (0, (3, 3, 1, 3, 1, 3))]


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


def _fit_range_x(result: FitResult) -> Tuple[float, float]:
    return math.log(result.lags[0]), math.log(result.lags[1])


def _legend_text(result: FitResult) -> str:
    """lagfit's legend words: the slope reported, its interval and the range."""
    first, last = result.lags
    if result.slope_ci is not None:
        low, high = result.slope_ci
        return f"slope {result.slope:.4f} [{low:.4f}, {high:.4f}], lags {first}:{last}"
    return f"slope {result.slope:.4f}, lags {first}:{last}"


def _loglog(result: FitResult, ax: Any, references: List[Tuple[float, str]]) -> None:
    lags = np.arange(1, len(result.curve) + 1)
    x = np.log(lags)
    y = np.asarray(result.curve, dtype=float)
    first, last = _fit_range_x(result)
    ax.axvspan(first, last, **_SHADE)
    # Each reference line through the fitted line's point at the middle of
    # the range, as lagfit anchors them.
    x0 = (first + last) / 2
    y0 = result.ols_intercept + result.ols_slope * x0
    ends = np.array([x[0], x[-1]]) if len(x) > 1 else np.array([first, last])
    for i, (value, label) in enumerate(references):
        ax.plot(ends, y0 + value * (ends - x0), color="0.3", linewidth=0.8, linestyle=_dash(i),
                label=f"slope {label}")
    # The points in the Axes' next colour, so that fits drawn into one Axes
    # are told apart as lagfit's overlaid tables are; the line in theirs.
    finite = np.isfinite(y)
    (points,) = ax.plot(x[finite], y[finite], linestyle="none", marker="o", markersize=2.5,
                        alpha=0.75, zorder=2)
    ax.plot([first, last], [result.ols_intercept + result.ols_slope * first,
                            result.ols_intercept + result.ols_slope * last],
            color=points.get_color(), linewidth=1.5, label=_legend_text(result), zorder=3)
    ax.set_xlabel("ln k")
    ax.set_ylabel("ln(S(k) / (N - k))" if result.points is not None else "ln S(k)")
    _lag_axis(ax, len(result.curve))
    ax.legend(fontsize="small")


def _lag_axis(ax: Any, last: int) -> None:
    """The lag k itself along the top, at the powers of ten, as lagfit's figure has it
    (once, when several fits are drawn into the Axes)."""
    if getattr(ax, "_lagsf_lag_axis", False):
        return
    ax._lagsf_lag_axis = True
    top = ax.secondary_xaxis("top", functions=(np.exp, _safe_log))
    top.set_xticks([10.0**p for p in range(0, len(str(max(last, 1))))])
    top.set_xticklabels([str(10**p) for p in range(0, len(str(max(last, 1))))])
    top.set_xlabel("lag k")


def _safe_log(k: Any) -> Any:
    # matplotlib asks for the inverse over the whole view, where k may be 0.
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.log(k)


def _local_slope(result: FitResult, ax: Any, references: List[Tuple[float, str]]) -> None:
    x = np.log(np.arange(1, len(result.curve_slopes) + 1))
    first, last = _fit_range_x(result)
    ax.axvspan(first, last, **_SHADE)
    for i, (value, label) in enumerate(references):
        ax.axhline(value, color="0.3", linewidth=0.8, linestyle=_dash(i), label=f"slope {label}")
    # A NaN breaks the line, as lagfit's line breaks where a slope is none.
    (curve,) = ax.plot(x, np.asarray(result.curve_slopes, dtype=float), linewidth=1.0, zorder=2)
    ax.plot([first, last], [result.ols_slope, result.ols_slope], color=curve.get_color(),
            linewidth=1.5, label=f"ols slope {result.ols_slope:.4f}", zorder=3)
    ax.set_xlabel("ln k")
    ax.set_ylabel("d ln S / d ln k")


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
