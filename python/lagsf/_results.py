"""The classes of lagsf.fit's result, one per struct of the C++ result's
schema (package/lagsf/fit.h), each field with its type, unit and meaning.

Written by python/generate_results.py from the schema; do not edit: change
the schema and run the script again (a test compares this file with it).
"""

from __future__ import annotations

import dataclasses
from typing import Any, Dict, NamedTuple, Optional, Tuple

from ._result_methods import ResultMethods

__all__ = [
    "Interval", "BlockBootstrap", "ParametricBootstrap", "Bend", "LineCheck",
    "Crossover", "ScalingSearch", "GlsEstimate", "TestInversion", "CsvHeader",
    "TailCheck", "OrderExponent", "Intermittency", "NullTest", "MultifractalTest",
    "Magnitudes", "FitWarning", "SignedOrder", "NoiseCheck", "MeasurementNoise",
    "Volatility", "CycleCheck", "SpikeCheck", "FitResult"
]


class Interval(NamedTuple):
    """A 95 % interval: low, high = result.hurst_ci.

    Attributes
    ----------
    low : float
        The lower end.
    high : float
        The upper end.
    """

    low: float
    high: float


@dataclasses.dataclass(frozen=True)
class BlockBootstrap:
    """The moving-block bootstrap of the series behind the interval.

    Attributes
    ----------
    resamples : int
        The resamples fitted (unit: series).
    dropped : int
        Resamples with fewer than 3 finite sums in the range (unit: series).
    block : int
        The block length (unit: increments).
    seed : int
        The seed given.
    spread : float
        Root-mean-square deviation of the resampled slopes from the slope.
    sd : float
        Standard deviation of the resampled slopes: the interval's scale.
    mean : float
        Mean of the resampled slopes.
    percentile : Interval
        The 2.5 % and 97.5 % points of the resampled slopes.
    shift : float
        Mean minus the slope: the method's own shift, not counted.
    """

    resamples: int
    dropped: int
    block: int
    seed: int
    spread: float
    sd: float
    mean: float
    percentile: Interval
    shift: float


@dataclasses.dataclass(frozen=True)
class ParametricBootstrap:
    """The parametric bootstrap under fractional Brownian motion (made whenever N is
    known).

    Attributes
    ----------
    resamples : int
        The resamples fitted (unit: series).
    dropped : int
        Resamples with fewer than 3 usable lags (unit: series).
    seed : int
        The seed given.
    hurst : float
        The exponent H simulated.
    sd : float
        Standard deviation of the resampled slopes.
    mean : float
        Mean of the resampled slopes.
    percentile : Interval
        The 2.5 % and 97.5 % points of the resampled slopes.
    basic : Interval
        The basic bootstrap interval of the slope.
    method : str
        "simulation", "normal-theory" when the resamples come from the normal limit of
        the mean squares, or "sums-law" when their lag sums are drawn from their law.
    """

    resamples: int
    dropped: int
    seed: int
    hurst: float
    sd: float
    mean: float
    percentile: Interval
    basic: Interval
    method: str


@dataclasses.dataclass(frozen=True)
class Bend:
    """The slopes of the fit range's lower and upper halves.

    Attributes
    ----------
    lower_slope : float
        The least-squares slope of the range's lower half.
    upper_slope : float
        The least-squares slope of the range's upper half.
    value : float
        Upper slope minus lower slope.
    z : float
        The bend against the parametric resamples' bends (nan without them).
    threshold : float
        The z a reader should take as a bend.
    """

    lower_slope: float
    upper_slope: float
    value: float
    z: float
    threshold: float


@dataclasses.dataclass(frozen=True)
class LineCheck:
    """The lack-of-fit check of the log-log line against the parametric resamples.

    Attributes
    ----------
    statistic : str
        What was combined into the p-value.
    p_value : float
        The curve's rank among the resamples' curves: small when no line.
    level : float
        The p-value at or below which lagfit warns (no single exponent).
    warns : bool
        The p-value is at or below the level.
    resamples : int
        The resamples used (unit: series).
    curvature_p : float
        The p-value of the quadratic curvature.
    local_slope_max : float
        The largest |z| of the local slopes.
    local_slope_p : float
        Its p-value.
    smooth_t2 : float
        Hotelling's T2 of the smooth departure.
    smooth_p : float
        Its p-value.
    departs_at : Tuple[int, ...]
        Where the curve departs most (up to three, largest first) (unit: lags).
    departures : Tuple[float, ...]
        Per lag fitted, the departure from the line in resample standard deviations
        (unit: standard deviations).
    hurst : float
        The exponent of the fBm curves checked against: the line's own, or for a long
        series the one in the estimate's interval that fits the curve best.
    """

    statistic: str
    p_value: float
    level: float
    warns: bool
    resamples: int
    curvature_p: float
    local_slope_max: float
    local_slope_p: float
    smooth_t2: float
    smooth_p: float
    departs_at: Tuple[int, ...]
    departures: Tuple[float, ...] = dataclasses.field(repr=False)
    hurst: float


@dataclasses.dataclass(frozen=True)
class Crossover:
    """Where the range found by lags auto meets the range beside it.

    Attributes
    ----------
    lag : float
        The break of a two-line fit of the log-log curve (unit: lags).
    ci : Optional[Interval]
        Its 95 % interval (the noise of the curves only) (unit: lags).
    other_lags : Tuple[int, int]
        The range beside the one fitted (unit: lags).
    other_slope : float
        The least-squares slope of the range beside.
    other_slope_ci : Interval
        Its 95 % interval.
    other_is_line : bool
        The line check accepts the range beside as a line (when it does not, no straight
        range was found there).
    """

    lag: float
    ci: Optional[Interval]
    other_lags: Tuple[int, int]
    other_slope: float
    other_slope_ci: Interval
    other_is_line: bool


@dataclasses.dataclass(frozen=True)
class ScalingSearch:
    """How lags auto searched for the range that scales.

    Attributes
    ----------
    lags : Tuple[int, int]
        The lags searched, 1 to K (unit: lags).
    whole_range_is_line : bool
        The line check accepts the whole of them as a line.
    short_of_decade : bool
        The range found spans less than a decade.
    ranges_checked : int
        The ranges the line check was run on (unit: ranges).
    searched_to : int
        The last lag searched: below a quarter of a cycle's period when the curve dips,
        else the last of lags (unit: lags).
    range_is_lower : bool
        The range found is the lower of two regimes (a crossover above it).
    """

    lags: Tuple[int, int]
    whole_range_is_line: bool
    short_of_decade: bool
    ranges_checked: int
    searched_to: int
    range_is_lower: bool


@dataclasses.dataclass(frozen=True)
class GlsEstimate:
    """The default estimate: generalized least squares on the mean squares of the first
    lags.

    Attributes
    ----------
    lags : int
        K: the mean squares of lags 1 to K are fitted (unit: lags).
    slope : float
        The estimate of the slope, 2H.
    se_model : float
        The model's standard error of the slope at the estimate.
    """

    lags: int
    slope: float
    se_model: float


@dataclasses.dataclass(frozen=True)
class TestInversion:
    """The test inversion behind the interval: the H whose simulated estimates hold the
    slope.

    Attributes
    ----------
    replicates_per_exponent : int
        Simulated series per exponent (unit: series).
    simulated : int
        Series simulated in all (unit: series).
    exponents : Tuple[float, ...]
        The exponents H simulated, increasing.
    below : Tuple[float, ...]
        Per exponent, the share of its estimates below the observed one.
    clipped_low : bool
        The lower end is the model's edge: H down to 0 fits.
    clipped_high : bool
        The upper end is the model's edge: H up to 1 fits.
    past_low : bool
        The slope is below what fBm of any H gives.
    past_high : bool
        The slope is above what fBm of any H gives.
    seed : int
        The seed given.
    method : str
        "simulation", "normal-theory" when the estimate's normal law stands in for the
        series, or "sums-law" when the replicates' lag sums are drawn from their law.
    """

    replicates_per_exponent: int
    simulated: int
    exponents: Tuple[float, ...] = dataclasses.field(repr=False)
    below: Tuple[float, ...] = dataclasses.field(repr=False)
    clipped_low: bool
    clipped_high: bool
    past_low: bool
    past_high: bool
    seed: int
    method: str


@dataclasses.dataclass(frozen=True)
class CsvHeader:
    """What the first line of a CSV column's file was taken as.

    Attributes
    ----------
    first_line : str
        "names" or "data".
    decided : str
        "auto" (from its fields) or "option" (--header).
    """

    first_line: str
    decided: str


@dataclasses.dataclass(frozen=True)
class TailCheck:
    """Heavy tails of the series' increments: Hill's estimate of their tail index.

    Attributes
    ----------
    alpha : float
        The estimate; below 2 the increments have no variance.
    upper : float
        Its one-sided upper bound; lagfit warns when it is below 2.
    k : int
        The largest increments used (unit: increments).
    warns : bool
        The upper bound is below 2.
    """

    alpha: float
    upper: float
    k: int
    warns: bool


@dataclasses.dataclass(frozen=True)
class OrderExponent:
    """The exponent of one order asked for: the least-squares slope zeta(q) of ln S_q(k)
    against ln k over the fit range, S_q(k) the mean of |x[j+k] - x[j]|^q.

    Attributes
    ----------
    q : float
        The order.
    zeta : float
        Zeta(q), the slope of ln S_q(k) against ln k.
    zeta_ci : Optional[Interval]
        Its 95 % interval from simulated multifractal random walks; none when none could
        be made.
    h : float
        Zeta(q) / q.
    moment_may_be_infinite : bool
        Q reaches the increments' tail index: not a point of the spectrum nor used in
        lambda2's fit.
    fitted : bool
        Used in the fit of lambda2.
    ess : float
        With ess: the slope of ln S_q(k) against ln S_3(k) over the fit range (zeta(q) /
        zeta(3) where both scale); nan otherwise.
    ess_ci : Optional[Interval]
        Its 95 % interval from the same walks; none without ess.
    intercept : float
        That of the least-squares line over the fit range: ln S_q(k) about intercept +
        zeta ln k.
    ln_s : Tuple[float, ...]
        Ln S_q(k) for lags 1 to the fit range's last; nan where a lag has fewer than 10
        pairs without a gap.
    """

    q: float
    zeta: float
    zeta_ci: Optional[Interval]
    h: float
    moment_may_be_infinite: bool
    fitted: bool
    ess: float
    ess_ci: Optional[Interval]
    intercept: float
    ln_s: Tuple[float, ...] = dataclasses.field(repr=False)


@dataclasses.dataclass(frozen=True)
class Intermittency:
    """The curvature of zeta(q) in the log-normal model zeta(q) = (H + lambda2 / 2) q -
    lambda2 q^2 / 2, fitted to the orders' exponents.

    Attributes
    ----------
    lambda2 : float
        The intermittency; nan when withheld (fewer than 2 orders with finite moments).
    ci : Optional[Interval]
        Its 95 % interval.
    log_normal_h : float
        The model's H; nan when withheld.
    lags : Tuple[int, int]
        The lags of the exponents' fits (the fit range) (unit: lags).
    integral_scale : float
        T of the multifractal random walks behind the intervals (integral scale, or N)
        (unit: steps).
    """

    lambda2: float
    ci: Optional[Interval]
    log_normal_h: float
    lags: Tuple[int, int]
    integral_scale: float


@dataclasses.dataclass(frozen=True)
class NullTest:
    """One null of the test of multifractality: the magnitudes' lambda2 among its
    surrogates'.

    Attributes
    ----------
    name : str
        "fbm" (fBm at zeta(2) / 2), "shuffled" (the increments shuffled: their law) or
        "fgn-marginal" (fGn at that H sent through the increments' law: their linear
        correlations with their law).
    p_value : float
        The share of surrogates at or above the data's, (1 + #) / (R + 1).
    resamples : int
        The surrogates that gave a statistic (unit: series).
    """

    name: str
    p_value: float
    resamples: int


@dataclasses.dataclass(frozen=True)
class MultifractalTest:
    """The test of multifractality: the magnitudes' lambda2 against fBm, shuffled
    increments and fGn sent through the increments' law.

    Attributes
    ----------
    p_value : float
        Small when the series is multifractal; nan when withheld.
    hurst : float
        Zeta(2) / 2, the H of the simulated fBm.
    resamples_fbm : int
        The simulated fBm series that gave an estimate (unit: series).
    resamples_mrw : int
        The simulated walks that gave an estimate (unit: series).
    heavy_tails : bool
        The intermittency and the test are withheld for heavy tails.
    tail_index : float
        Hill's estimate of the lag-1 increments' tail index.
    tail_k : int
        The largest increments it used, its k (unit: increments).
    nulls : Tuple[NullTest, ...]
        Each null's p-value; p_value is the largest.
    held : Optional[str]
        The null with the largest p-value when it is above 0.05 (its curvature is as
        large as the data's); none when every null rejects.
    claimed : bool
        Multifractal: every null rejects at 0.05 and the magnitudes' correlations do not
        fall off as a short memory's.
    """

    p_value: float
    hurst: float
    resamples_fbm: int
    resamples_mrw: int
    heavy_tails: bool
    tail_index: float
    tail_k: int
    nulls: Tuple[NullTest, ...]
    held: Optional[str]
    claimed: bool


@dataclasses.dataclass(frozen=True)
class Magnitudes:
    """The magnitudes ln |x[j+k] - x[j]| and their cumulants (Delour, Muzy and Arneodo): a
    cascade's lambda2, c1, c3 and integral scale, which need no moment of high order.

    Attributes
    ----------
    lambda2 : float
        Minus the slope of Cov(ln |dx(j)|, ln |dx(j + tau)|) against ln(tau + 1), dx the
        lag-1 increments.
    ci : Optional[Interval]
        Its 95 % interval from the walks (a belt).
    c1 : float
        The slope of the mean of ln |x[j+k] - x[j]| against ln k.
    c1_ci : Optional[Interval]
        Its 95 % interval from the walks.
    c2 : float
        Minus the slope of their variance against ln k.
    c3 : float
        The slope of their third cumulant against ln k (0 for a log-normal).
    c3_ci : Optional[Interval]
        Its 95 % interval from the walks.
    integral_scale : float
        T where the covariance's log law ends (the record's length when it does not end
        inside it) (unit: steps).
    integral_scale_ci : Optional[Interval]
        Its 95 % interval from the walks (unit: steps).
    memory_time : float
        Tau_c of the exponential law fitted beside it (unit: steps).
    short_memory : bool
        The correlations fall off as a short memory's (exponential law, T below N / 6):
        volatility clustering, not a cascade.
    taus : Tuple[int, int]
        The lags tau of the covariance (unit: lags).
    """

    lambda2: float
    ci: Optional[Interval]
    c1: float
    c1_ci: Optional[Interval]
    c2: float
    c3: float
    c3_ci: Optional[Interval]
    integral_scale: float
    integral_scale_ci: Optional[Interval]
    memory_time: float
    short_memory: bool
    taus: Tuple[int, int]


@dataclasses.dataclass(frozen=True)
class FitWarning:
    """A doubt about the fit (lagfit's warnings), with the number that raised it.

    Attributes
    ----------
    kind : str
        "noise", "cycle", "line", "edge", "range", "measurement-noise", "volatility",
        "spikes" or "tails"; with orders also "moment", "heavy-tails", "linearisation"
        or "resamples".
    measure : str
        What the value is: "p-value", "slope", "slope ci high", "slope ci low", "last
        lag / N", "tail index bound", "spikes"; empty for the kinds of orders.
    value : float
        The number (nan for the kinds of orders).
    threshold : float
        The bound it passed (nan for the kinds of orders).
    message : str
        One sentence for a reader.
    """

    kind: str
    measure: str
    value: float
    threshold: float
    message: str


@dataclasses.dataclass(frozen=True)
class SignedOrder:
    """The signed mean M_q(k) of an odd whole order over the lags of the fit range: for q =
    1 the mean increment M_1(k), the drift; for q = 3, 5, 7 the mean of (x[j+k] - x[j] -
    M_1(k))^q, taken about the drift so that a drift is not read as asymmetry.

    Attributes
    ----------
    q : float
        The order: 1, 3, 5 or 7.
    sign : int
        +1 or -1, the sign of M_q(k) at most of the lags; 0 when it is 0 at every lag.
    zeta : float
        The slope of ln |M_q(k)| against ln k when every lag has that sign; nan when the
        sign changes.
    share : float
        The share of the lags with that sign.
    asymmetry : float
        The mean over the lags of M_q(k) / A_q(k), A_q the same mean of absolute values,
        from -1 to 1.
    lags : int
        The lags summarised (unit: lags).
    p_value : float
        Of |asymmetry| among surrogates with random signs (sign is 0 above 0.05).
    """

    q: float
    sign: int
    zeta: float
    share: float
    asymmetry: float
    lags: int
    p_value: float


@dataclasses.dataclass(frozen=True)
class NoiseCheck:
    """Whether the log-log curve saturates as a stationary noise's does (a noise analysed
    as a walk), against fBm curves simulated at the fitted exponent.

    Attributes
    ----------
    statistic : float
        (RSS of the line - RSS of the best noise shape) / their sum, every decade
        weighted alike: larger is more like a noise.
    p_value : float
        Its rank among the fBm curves: small when the curve saturates.
    level : float
        The p-value at or below which lagfit warns (when the statistic is above 0).
    noise_hurst : float
        The H of the fractional Gaussian noise whose mean square fits the curve best.
    lower_slope : float
        The least-squares slope of the lower half of the lags in ln k.
    upper_slope : float
        The least-squares slope of the upper half.
    warns : bool
        The p-value is at or below the level and the noise's shape fits better than the
        line.
    resamples : int
        The fBm curves it was ranked among (unit: series).
    """

    statistic: float
    p_value: float
    level: float
    noise_hurst: float
    lower_slope: float
    upper_slope: float
    warns: bool
    resamples: int


@dataclasses.dataclass(frozen=True)
class MeasurementNoise:
    """Whether the default estimate's lags carry a floor of white noise (fBm seen through
    measurement noise: M(k) = s k^2H + c), and the H that accounts for it.

    Attributes
    ----------
    lags : int
        K: the mean squares of lags 1 to K are fitted (unit: lags).
    floor_share : float
        C / (s + c), the floor's share of the first mean square in the fit.
    slope : float
        2H of the fit with the floor.
    hurst : float
        H of the fit with the floor: the H that accounts for it.
    p_value : float
        Of c = 0: the share's rank among the same fit of fBm curves simulated at the
        fitted exponent.
    level : float
        The p-value at or below which lagfit warns.
    warns : bool
        The p-value is at or below the level and the floor above 0.
    resamples : int
        The fBm curves it was ranked among (unit: series).
    hurst_ci : Optional[Interval]
        When it warns, the 95 % interval of H by test inversion under fBm seen through
        white noise of the fitted share; none otherwise.
    hurst_ci_clipped : Optional[Tuple[bool, bool]]
        Whether each end of it is the model's edge.
    replicates_per_exponent : int
        Simulated series per exponent of it (unit: series).
    simulated : int
        Series simulated for it in all (unit: series).
    """

    lags: int
    floor_share: float
    slope: float
    hurst: float
    p_value: float
    level: float
    warns: bool
    resamples: int
    hurst_ci: Optional[Interval]
    hurst_ci_clipped: Optional[Tuple[bool, bool]]
    replicates_per_exponent: int
    simulated: int


@dataclasses.dataclass(frozen=True)
class Volatility:
    """Volatility clustering of the increments (Engle's ARCH LM test) and the widening of
    the interval that holds under it.

    Attributes
    ----------
    order : int
        P of the AR(p) whitening of the increments.
    lags : int
        Q: the squared residuals regressed on their q previous values.
    statistic : float
        N R2 of that regression.
    p_value : float
        Against chi-squared with q degrees of freedom.
    level : float
        The p-value at or below which lagfit warns and widens.
    warns : bool
        The p-value is at or below the level.
    resamples : int
        Resamples of the wild bootstrap (0 without the warning) (unit: series).
    sd : float
        Standard deviation of the estimate over its resamples.
    model_sd : float
        The fBm model's at H = 1/2, uncorrelated Gaussian increments.
    factor : float
        Sd / model_sd, at least 1: the factor the interval is widened by (1 without the
        warning).
    """

    order: int
    lags: int
    statistic: float
    p_value: float
    level: float
    warns: bool
    resamples: int
    sd: float
    model_sd: float
    factor: float


@dataclasses.dataclass(frozen=True)
class CycleCheck:
    """Whether the log-log curve falls over a stretch of lags, as a cycle's mean square
    does (fBm's never falls), against fBm curves simulated at the fitted exponent.

    Attributes
    ----------
    statistic : float
        The largest fall of a local slope, in standard deviations of the local slopes,
        among the windows where the curve falls; 0 when it nowhere does.
    p_value : float
        Its rank among the fBm curves: small when the curve dips.
    level : float
        The p-value at or below which lagfit warns.
    warns : bool
        The p-value is at or below the level.
    falls : Optional[Tuple[int, int]]
        The window where the curve falls most; none when it never falls (unit: lags).
    period : float
        When it warns, the period of the cycle that fits the mean squares best (their
        highest near half of it); 0 otherwise (unit: steps).
    resamples : int
        The fBm curves it was ranked among (unit: series).
    """

    statistic: float
    p_value: float
    level: float
    warns: bool
    falls: Optional[Tuple[int, int]]
    period: float
    resamples: int


@dataclasses.dataclass(frozen=True)
class SpikeCheck:
    """Values that stand out from both neighbours far beyond the bulk of the increments.

    Attributes
    ----------
    scale : float
        1.4826 times the increments' median absolute deviation.
    count : int
        Values more than threshold scales from both neighbours (unit: values).
    largest : float
        The largest such departure, in scales (0 without one).
    at : Tuple[int, ...]
        The first of them, up to 5, counted from 1.
    threshold : float
        The departure, in scales, past which a value is a spike.
    warns : bool
        There is at least one.
    """

    scale: float
    count: int
    largest: float
    at: Tuple[int, ...]
    threshold: float
    warns: bool


@dataclasses.dataclass(frozen=True, repr=False)
class FitResult(ResultMethods):
    """The scaling exponent of a table of lag sums, its interval and its checks, as lagfit
    --json gives them.

    Attributes
    ----------
    table : str
        The table's name (lagfit gives the file's name).
    lags : Tuple[int, int]
        The fit range used (unit: lags).
    n_lags : int
        The lags of the range with a finite sum (unit: lags).
    left_out : Tuple[int, ...]
        The lags of the range left out: an infinite sum (unit: lags).
    points : Optional[int]
        N, the series length, when known (unit: values).
    weights : str
        "none" or "log".
    slope : float
        With N and no range asked for, the GLS estimate on the mean squares of the first
        lags; otherwise the least-squares slope over the range.
    slope_se : Optional[float]
        The interval's standard error of the slope; none without one.
    slope_ci : Optional[Interval]
        The 95 % interval of the slope; none without one.
    r2 : float
        R2 of the least-squares line over the range.
    hurst : float
        H = slope / 2.
    hurst_ci : Optional[Interval]
        The 95 % interval of H; none without one.
    interval : str
        How the interval was made: "test-inversion", "test-inversion-widened" (for
        volatility clustering), "parametric-bootstrap", "block-bootstrap" or "none" (N
        unknown).
    ols_se : float
        The least-squares standard error of the slope (a diagnostic).
    ols_ci : Interval
        The least-squares 95 % interval of the slope (a diagnostic).
    t_quantile : float
        The t quantile of that interval.
    bootstrap : Optional[BlockBootstrap]
        The block bootstrap, with interval block.
    interval_model : Optional[str]
        What the interval assumes, in one sentence; none without one.
    default_lags : bool
        The range is lagfit's default one.
    parametric : Optional[ParametricBootstrap]
        The parametric bootstrap, whenever N is known.
    bend : Bend
        The slopes of the lower and upper halves of the range.
    local_slopes : Tuple[float, ...]
        D ln S / d ln k at each lag of the range; nan where none.
    curve : Tuple[float, ...]
        The ordinate fitted, ln S(k) (ln(S(k) / (N - k)) with N), at lags 1 to the
        table's last: the points drawn; nan for an infinite sum.
    curve_slopes : Tuple[float, ...]
        D ln S / d ln k at each lag of curve (local_slopes is its part over the range);
        nan where none.
    line_check : Optional[LineCheck]
        Whether the curve is a line; none without N or 19 resamples.
    scaling_range : Optional[Tuple[int, int]]
        With lags auto, the range found, which is the one fitted (unit: lags).
    crossover : Optional[Crossover]
        With lags auto, when a second range was found beside it.
    scaling_search : Optional[ScalingSearch]
        With lags auto, how the range was searched for.
    estimator : str
        "gls-mean-squares" or "ols".
    ols_slope : float
        The least-squares slope over the range, the line drawn.
    ols_intercept : float
        Its intercept: the line drawn is curve(k) = ols_intercept + ols_slope ln k.
    gls : Optional[GlsEstimate]
        The default estimate; none otherwise.
    inversion : Optional[TestInversion]
        The test inversion behind the interval; none otherwise.
    hurst_ci_clipped : Optional[Tuple[bool, bool]]
        Whether each end of the interval is the model's edge (set or clipped to it).
    csv_header : Optional[CsvHeader]
        With a CSV column, what its first line was taken as.
    csv_gaps : Optional[int]
        With a CSV column, its missing values (unit: values).
    tails : Optional[TailCheck]
        The increments' tails; none without the series.
    orders : Tuple[OrderExponent, ...]
        With orders, each order's exponent in the order asked.
    intermittency : Optional[Intermittency]
        With orders, lambda2 and its interval.
    multifractal : Optional[MultifractalTest]
        With orders, the test of lambda2 = 0.
    magnitudes : Optional[Magnitudes]
        With orders, the magnitudes' cumulants.
    warnings : Tuple[FitWarning, ...]
        The doubts about the fit, the line check's first.
    signed_orders : Tuple[SignedOrder, ...]
        With signed, the signed mean of each odd whole order, in the order asked.
    profile : bool
        With profile, the cumulative sum of the series less its mean was analysed.
    noise : Optional[NoiseCheck]
        Whether the series looks like a stationary noise; none without the line check or
        with profile.
    measurement_noise : Optional[MeasurementNoise]
        Whether the default estimate's lags carry a floor of white noise; none without
        the default estimate.
    volatility : Optional[Volatility]
        Volatility clustering of the increments; none without the default estimate and
        the series.
    cycle : Optional[CycleCheck]
        Whether the curve dips as a cycle makes it; none without the line check or lags
        auto.
    spikes : Optional[SpikeCheck]
        Spikes in the series; none without the series.
    interval_withheld : Optional[str]
        Why no interval is given for a series this short; none otherwise.
    """

    table: str
    lags: Tuple[int, int]
    n_lags: int
    left_out: Tuple[int, ...]
    points: Optional[int]
    weights: str
    slope: float
    slope_se: Optional[float]
    slope_ci: Optional[Interval]
    r2: float
    hurst: float
    hurst_ci: Optional[Interval]
    interval: str
    ols_se: float
    ols_ci: Interval
    t_quantile: float
    bootstrap: Optional[BlockBootstrap]
    interval_model: Optional[str]
    default_lags: bool
    parametric: Optional[ParametricBootstrap]
    bend: Bend
    local_slopes: Tuple[float, ...] = dataclasses.field(repr=False)
    curve: Tuple[float, ...] = dataclasses.field(repr=False)
    curve_slopes: Tuple[float, ...] = dataclasses.field(repr=False)
    line_check: Optional[LineCheck]
    scaling_range: Optional[Tuple[int, int]]
    crossover: Optional[Crossover]
    scaling_search: Optional[ScalingSearch]
    estimator: str
    ols_slope: float
    ols_intercept: float
    gls: Optional[GlsEstimate]
    inversion: Optional[TestInversion]
    hurst_ci_clipped: Optional[Tuple[bool, bool]]
    csv_header: Optional[CsvHeader]
    csv_gaps: Optional[int]
    tails: Optional[TailCheck]
    orders: Tuple[OrderExponent, ...]
    intermittency: Optional[Intermittency]
    multifractal: Optional[MultifractalTest]
    magnitudes: Optional[Magnitudes]
    warnings: Tuple[FitWarning, ...]
    signed_orders: Tuple[SignedOrder, ...]
    profile: bool
    noise: Optional[NoiseCheck]
    measurement_noise: Optional[MeasurementNoise]
    volatility: Optional[Volatility]
    cycle: Optional[CycleCheck]
    spikes: Optional[SpikeCheck]
    interval_withheld: Optional[str]
    _json: Dict[str, Any] = dataclasses.field(repr=False, compare=False)
    _text: str = dataclasses.field(default="", repr=False, compare=False)
