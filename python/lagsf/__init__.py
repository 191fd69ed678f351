"""Structure functions of a time series, bit for bit as the lagsf program forms them.

For every lag k the sum S(k) of the squared differences of the values k apart
is formed in single precision, each term added in increasing order with the
program's roundings, so that the sums equal those behind the program's table to
the last bit. The work runs in C++ with SIMD and threads and releases the GIL.

Functions
---------
lag_sums(x, max_lag=1000, *, threads=None)
    The lag sums S(1), ..., S(max_lag) of a series.
structure_functions(x, orders, max_lag, *, signed=False, threads=None)
    The structure functions S_q(k) of every order, in double precision, with
    NaN values as gaps, as a `StructureFunctions` (values, pairs).
table(sums)
    ln k and ln S(k) as the program's table holds them.
read_series(path)
    The values of a series file, read as the program reads them.
fit(sums, *, points=None, ...)
    The scaling exponent and its interval, as ``lagfit --json`` gives them,
    as a `FitResult`; with ``orders=`` and ``series=`` also the exponents of
    every order, the intermittency and the test of multifractality (and with
    ``ess=True``, ``signed=True`` extended self-similarity and the signed odd
    orders).
kernel()
    The name of the kernel that forms the sums on this processor.

Classes
-------
StructureFunctions
    What `structure_functions` returns.
FitResult, Interval, FitWarning, Bend, ParametricBootstrap, BlockBootstrap,
OrderExponent, Intermittency, MultifractalTest, SignedOrder, ...
    What `fit` returns.
"""

from __future__ import annotations

import copy
import dataclasses
import math
import os
import re
import warnings
from typing import Any, Dict, Final, Literal, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _core

__all__ = [
    "MAX_SERIES_LENGTH",
    "Bend",
    "BlockBootstrap",
    "FitResult",
    "FitWarning",
    "Interval",
    "Crossover",
    "Intermittency",
    "LineCheck",
    "MultifractalTest",
    "OrderExponent",
    "SignedOrder",
    "StructureFunctions",
    "TailCheck",
    "ParametricBootstrap",
    "fit",
    "kernel",
    "lag_sums",
    "read_series",
    "structure_functions",
    "table",
]

__version__: Final[str] = _core.__version__
#: The longest series `lag_sums` takes (2**30 values).
MAX_SERIES_LENGTH: Final[int] = _core.MAX_SERIES_LENGTH

# What names a file: os.fsencode takes each of these, as numpy's loaders do.
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# The reports of a line that could not be held in memory.
_MEMORY_REPORTS = (22, 41)


def lag_sums(
    x: npt.ArrayLike, max_lag: int = 1000, *, threads: Optional[int] = None
) -> npt.NDArray[np.float32]:
    """The lag sums S(1), ..., S(max_lag) of a series.

    S(k) is the sum over j = 1 .. N-k of (x[j+k] - x[j])**2, formed as the lagsf
    program forms it: each difference, square and sum in double precision, the sum
    rounded to single precision after every term, the terms in increasing j. For a
    series of up to 50,000 values and max_lag=1000 the result equals, bit for bit,
    the sums behind the program's table of the same values.

    Parameters
    ----------
    x : array_like
        The series, one-dimensional, of real numbers (float, integer or bool).
        Every value is rounded once to single precision (float32), as the program
        stores the values it reads; a float64 array is rounded from its own binary
        values, so a value typed in a file with more digits than a float64 holds
        may, in rare halfway cases, differ in its last bit from the program's
        reading of that text. At most MAX_SERIES_LENGTH (2**30) values.
    max_lag : int, optional
        The number of lags, at least 1. Lags from len(x) on have no terms and
        their sums are 0.0, as in the program (a series of fewer than 2 values
        gives only zeros).
    threads : int, optional
        At most this many threads, 1 or more (default: one a core the process
        may run on, as its affinity mask allows; a series of 4,096 values or
        more uses them). The sums are the same to the last bit either way.

    Returns
    -------
    numpy.ndarray
        float32 array of shape (max_lag,): element k-1 is S(k).

    Raises
    ------
    TypeError
        If x does not hold real numbers, or max_lag or threads is not an integer.
    ValueError
        If x is not one-dimensional, holds a value that is not finite in single
        precision (NaN, infinity, or beyond about 3.4e38), or is too long; or if
        max_lag or threads is below 1.
    KeyboardInterrupt
        If Ctrl-C is pressed while the sums of a long series are formed: the
        call ends within a block of lags, without its result.

    Notes
    -----
    The GIL is released while the sums are formed, so several series can be
    processed at once from threads. The program's floating-point settings (round
    to nearest, subnormals kept) are put in force for the computation and the
    caller's settings restored afterwards. x must not be changed by another thread
    while the call runs.

    Examples
    --------
    >>> import lagsf
    >>> lagsf.lag_sums([0, 1, 2, 3, 4], max_lag=6)
    array([ 4., 12., 18., 16.,  0.,  0.], dtype=float32)
    """
    return _core.lag_sums(x, max_lag, threads)


class StructureFunctions(NamedTuple):
    """The structure functions of a series: ``values, pairs = structure_functions(...)``.

    Attributes
    ----------
    values : numpy.ndarray
        float64 array of shape (len(orders), max_lag): ``values[i, k-1]`` is
        S_q(k) for q = orders[i], NaN for a lag without a pair.
    pairs : numpy.ndarray
        int64 array of shape (max_lag,): ``pairs[k-1]`` is the number of pairs
        of lag k that touch no gap, the count behind every order's mean.
    lags : numpy.ndarray
        The lags 1 .. max_lag (int64), to plot the values against.
    """

    values: npt.NDArray[np.float64]
    pairs: npt.NDArray[np.int64]

    @property
    def lags(self) -> npt.NDArray[np.int64]:
        """The lags 1 .. max_lag, the columns of `values`."""
        return np.arange(1, len(self.pairs) + 1, dtype=np.int64)


def structure_functions(
    x: npt.ArrayLike,
    orders: Union[Sequence[float], npt.NDArray[Any]],
    max_lag: int,
    *,
    signed: bool = False,
    threads: Optional[int] = None,
) -> StructureFunctions:
    """The structure functions of every order of a series with gaps.

    For each order q and lag k = 1 .. max_lag,

        S_q(k) = mean of |x[j+k] - x[j]|**q

    over the pairs (j, j+k) whose two values are both present: a NaN in x is
    a gap, and every pair that touches one is left out. Unlike `lag_sums`,
    which follows the program's single-precision rule, the work is in double
    precision: the whole orders 1 to 8 of a difference come from one pass by
    multiplication (never pow), other orders by pow in the same pass; each
    lag's terms are added in runs of 4,096 and the runs combined by
    compensated summation. The result does not depend on the processor or
    the number of threads.

    Parameters
    ----------
    x : array_like
        The series, one-dimensional, of real numbers (float64, float32,
        integer or bool; converted to float64, float32 exactly). NaN marks a
        gap; an infinite value is refused.
    orders : sequence of float
        The orders q, each finite and above 0, in any order (repeats give
        equal rows). At most 16 distinct orders other than the whole numbers
        1 to 8, which cost one pow each per term.
    max_lag : int
        The largest lag, at least 1. Lags from len(x) on have no pair.
    signed : bool, optional
        For the odd orders, the mean of (x[j+k] - x[j])**q with its sign in
        place of the absolute value (the third order's sign gives the
        direction of the energy cascade in turbulence); even orders are the
        same either way. Every order must then be a whole number from 1 to 8.
    threads : int, optional
        At most this many threads, 1 or more (default: one a core the process
        may run on, as its affinity mask allows; a call of more than 4 * 10**6
        pairs uses them). The result is the same to the last bit either way.

    Returns
    -------
    StructureFunctions
        The named tuple ``(values, pairs)``: values, float64 of shape
        (len(orders), max_lag), ``values[i, k-1]`` = S_q(k) for q = orders[i]
        (NaN where lag k has no pair); pairs, int64 of shape (max_lag,), the
        pairs of each lag without a gap (len(x) - k without gaps). Its
        attribute ``lags`` gives 1 .. max_lag.

    Raises
    ------
    TypeError
        If x does not hold real numbers, orders is not a sequence of real
        numbers, or max_lag or threads is not an integer.
    ValueError
        If x or orders is not one-dimensional, x holds an infinite value (the
        message names its index: "x[17] is infinite; only NaN marks a gap"),
        an order is not finite and above 0 (or, with signed=True, not a whole
        number from 1 to 8), there are more than 16 distinct other orders, or
        max_lag is below 1 or above 2**31 - 1, or threads below 1.
    KeyboardInterrupt
        If Ctrl-C is pressed while the structure functions of a long series
        are formed: the call ends within a fraction of a second, without its
        result, every thread of the work ended.

    Notes
    -----
    The GIL is released while the structure functions are formed (on every
    core the process may use, for a long series), so other Python threads
    run meanwhile; x must
    not be changed by another thread while the call runs. Only the main
    thread receives signals: a call made on another thread runs to its end
    whatever Ctrl-C does meanwhile. A heavy tail makes
    moments of high order infinite in the population while every sample
    moment stays finite: S_q is always that of the data.

    Examples
    --------
    >>> import numpy as np, lagsf
    >>> values, pairs = lagsf.structure_functions([0, 1, 3, np.nan, 4], [1, 2], max_lag=3)
    >>> values
    array([[1.5, 2. , 3. ],
           [2.5, 5. , 9. ]])
    >>> pairs
    array([2, 2, 1])
    """
    values, pairs = _core.structure_functions(x, orders, max_lag, bool(signed), threads)
    return StructureFunctions(values, pairs)


def table(sums: npt.ArrayLike) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]:
    """ln k and ln S(k) as the program's table holds them.

    Each logarithm is computed in double precision from the exact single-precision
    value and rounded once to single precision, as the program computes the two
    columns of its table file before it writes them.

    Parameters
    ----------
    sums : array_like
        The lag sums, element k-1 for lag k, as lag_sums returns them; converted
        to float32 (a float64 array is rounded once).

    Returns
    -------
    ln_lag, ln_sum : tuple of numpy.ndarray
        Two float32 arrays of equal length, one element per table line. The table
        ends before the first zero sum, as the program's file does (the program
        stops there with its SING report): a series of N <= max_lag values gives
        N - 1 lines, a constant series none. An infinite sum gives +inf.

    Raises
    ------
    TypeError
        If sums does not hold real numbers.
    ValueError
        If sums is not one-dimensional, or holds a NaN or a negative value before
        its first zero (such a sum has no logarithm; the program would stop with
        its DOMAIN report).

    Examples
    --------
    >>> import lagsf
    >>> ln_lag, ln_sum = lagsf.table(lagsf.lag_sums([0, 1, 2, 3, 4]))
    >>> len(ln_lag)
    4
    >>> float(ln_sum[1])  # ln 12
    2.4849066734313965
    """
    return _core.table(sums)


def read_series(path: PathLike) -> npt.NDArray[np.float32]:
    """The values of a series file, read as the lagsf program reads them.

    The program's list-input rules, one value per line: the first value of each
    line is taken and the rest of the line dropped; empty and blank lines give no
    value; a null value (",", or a repeat count without value such as "3*") and a
    slash give 0.0; "3*2.5" gives 2.5 (one value a line); a logical value gives
    -1.0 for true (T, .TRUE., Tom) and 0.0 for false (F, .false.); a quoted string
    is refused. The end of the file, or a line holding only the byte 26 (Ctrl-Z),
    ends the series. Each value is converted from its decimal text by the
    program's own rule (in double precision, then rounded to single precision),
    so the values equal the program's bit for bit. That is not always the
    correctly rounded float of the text: a value within a hair of the halfway
    point between two floats can round twice ("1.00000005960464477539062500001"
    gives 1.0).

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file, opened as given (no blanks trimmed, no length limit on the
        name). Any name the system can hold is taken, as numpy's loaders take
        it: bytes as they are, a str through os.fsencode (a name that is not
        UTF-8 arrives from os.listdir as a str with surrogate escapes).

    Returns
    -------
    numpy.ndarray
        float32 array of every value in file order. There is no limit on their
        number: the program's limit of 50,000 points belongs to its dialogue (it
        takes the first N it is asked for), so take x[:50000] to analyse what the
        program would.

    Raises
    ------
    ValueError
        If a value is refused (a syntax error, report 59, or a value beyond
        single precision, report 64). The message names the file, the line and
        the report: "run.dat: line 101: list-directed I/O syntax error (lagsf
        report 59)". The exception has the attributes line (1-based), report
        (the program's report number) and report_line (the report the program
        prints for the same file); a name that is not UTF-8 is shown with
        os.fsdecode's surrogate escapes.
    FileNotFoundError, PermissionError, OSError
        If the file cannot be opened or read (errno and filename set, filename
        as given; line, report and report_line as above, line 0 when opening
        failed).
    MemoryError
        If a line is too long to hold (report 22 or 41).
    TypeError
        If path is no path; ValueError if it holds a NUL character.
    KeyboardInterrupt
        If Ctrl-C is pressed while the read waits (a FIFO without a writer,
        a writer that sends nothing).

    Notes
    -----
    The GIL is released while the file is read, so several files can be read at
    once from threads. A FIFO or a device is waited on in slices of 0.1 s,
    between which Python's signal handlers run.

    Examples
    --------
    >>> import lagsf
    >>> x = lagsf.read_series("run.dat")            # doctest: +SKIP
    >>> ln_lag, ln_sum = lagsf.table(lagsf.lag_sums(x[:50000]))  # doctest: +SKIP
    """
    name = os.fsencode(path)  # TypeError for what is no path
    values, failure = _core.read_series(name)
    if failure is None:
        assert values is not None
        return values
    platform_error, description, line, report, report_line = failure
    given = os.fspath(path)
    shown = os.fsdecode(given)
    error: Exception
    if platform_error != 0:
        # OSError(errno, text, filename) becomes the errno's own subclass.
        error = OSError(platform_error, description, given)
    elif report in _MEMORY_REPORTS:
        error = MemoryError(f"{shown}: {description}")
    else:
        error = ValueError(f"{shown}: {description}")
    error.line = line  # type: ignore[attr-defined]
    error.report = report  # type: ignore[attr-defined]
    error.report_line = os.fsdecode(report_line)  # type: ignore[attr-defined]
    raise error


def kernel() -> str:
    """The name of the kernel that forms the sums: "avx512", "avx2" or "reference".

    The widest kernel the processor supports and that passed its start-up check
    against the reference kernel; the environment variable LAGSF_KERNEL
    (reference, avx2, avx512) can name a narrower one. Every kernel gives the
    same bits.

    Returns
    -------
    str
    """
    return _core.kernel()


# ------------------------------------------------------------------ fit results


class Interval(NamedTuple):
    """A 95 % interval: ``low, high = result.hurst_ci``."""

    low: float
    high: float


@dataclasses.dataclass(frozen=True)
class FitWarning:
    """A doubt about the fit (lagfit's warnings), with the number that raised it.

    Attributes
    ----------
    kind : str
        "line", "edge", "range" or "tails"; with ``orders`` also "moment",
        "heavy-tails", "linearisation" or "resamples".
    measure : str
        What `value` is: "p-value", "slope", "slope ci high", "slope ci low",
        "last lag / N", "tail index bound"; "" for the kinds of ``orders``.
    value, threshold : float
        The number and the bound it passed (nan for the kinds of ``orders``).
    message : str
        One sentence for a reader.
    """

    kind: str
    measure: str
    value: float
    threshold: float
    message: str


@dataclasses.dataclass(frozen=True)
class LineCheck:
    """The lack-of-fit check of the log-log line against the parametric resamples.

    Attributes
    ----------
    statistic : str
        What was combined into the p-value.
    p_value : float
        The curve's rank among the resamples' curves: small when it is no line.
    level : float
        The p-value at or below which lagfit warns ("no single exponent").
    warns : bool
    resamples : int
    curvature_p, local_slope_max, local_slope_p, smooth_t2, smooth_p : float
        Each statistic and its own p-value.
    departs_at : tuple of int
        The lags where the curve departs most (up to three, largest first).
    departures : tuple of float
        Per lag fitted, the departure from the line in resample standard deviations.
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


@dataclasses.dataclass(frozen=True)
class Crossover:
    """Where the range found by ``lags='auto'`` meets the range beside it.

    Attributes
    ----------
    lag : float
        The break of a two-line fit of the log-log curve.
    ci : Interval or None
        Its 95 % interval (the noise of the curves only).
    other_lags : (int, int)
        The range beside the one fitted.
    other_slope : float
    other_slope_ci : Interval
    """

    lag: float
    ci: Optional[Interval]
    other_lags: Tuple[int, int]
    other_slope: float
    other_slope_ci: Interval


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
        The largest increments used.
    warns : bool
    """

    alpha: float
    upper: float
    k: int
    warns: bool


@dataclasses.dataclass(frozen=True)
class Bend:
    """The slopes of the fit range's lower and upper halves.

    Attributes
    ----------
    lower_slope, upper_slope : float
    value : float
        Their difference.
    z : float
        The difference over its standard error (nan without an interval).
    threshold : float
        The z beyond which a "bend" warning is given.
    """

    lower_slope: float
    upper_slope: float
    value: float
    z: float
    threshold: float


@dataclasses.dataclass(frozen=True)
class ParametricBootstrap:
    """The parametric bootstrap under fractional Brownian motion behind the interval."""

    resamples: int
    dropped: int
    seed: int
    hurst: float
    sd: float
    mean: float
    percentile: Interval
    basic: Interval


@dataclasses.dataclass(frozen=True)
class BlockBootstrap:
    """The moving-block bootstrap of the series behind the interval."""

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
class OrderExponent:
    """The exponent of one order asked for with ``fit(..., orders=...)``.

    Attributes
    ----------
    q : float
        The order.
    zeta : float
        zeta(q), the least-squares slope of ln S_q(k) against ln k over the
        fit range, S_q(k) the mean of |x[j+k] - x[j]|**q.
    zeta_ci : Interval or None
        Its 95 % interval, from simulated multifractal random walks; None
        when none could be made.
    h : float
        zeta(q) / q.
    moment_may_be_infinite : bool
        q reaches the increments' tail index: the moment may not exist, and
        the order is not a point of the spectrum nor used in lambda2's fit.
    fitted : bool
        Used in the fit of lambda2.
    ess : float
        With ``ess=True``: extended self-similarity, the least-squares slope
        of ln S_q(k) against ln S_3(k) over the fit range (zeta(q) / zeta(3)
        where both scale); nan otherwise.
    ess_ci : Interval or None
        Its 95 % interval, from the same walks; None without ``ess=True``.
    """

    q: float
    zeta: float
    zeta_ci: Optional[Interval]
    h: float
    moment_may_be_infinite: bool
    fitted: bool
    ess: float = math.nan
    ess_ci: Optional[Interval] = None


@dataclasses.dataclass(frozen=True)
class SignedOrder:
    """The signed mean of an odd whole order, with ``fit(..., signed=True)``.

    At the lags of the fit range: for q = 1 the mean increment M_1(k), the
    drift; for q = 3, 5, 7 M_q(k), the mean of (x[j+k] - x[j] - M_1(k))**q,
    taken about the drift so that a drift is not read as asymmetry (for
    q = 3 the 4/5 law of turbulence, S_3(r) = -4/5 eps r, in a stationary
    record, whose M_1 is near 0). `structure_functions` with ``signed=True``
    gives the plain means lag by lag.

    Attributes
    ----------
    q : float
        The order: 1, 3, 5 or 7.
    sign : int
        +1 or -1, the sign of M_q(k) at most of the lags; 0 when it is 0 at
        every lag.
    zeta : float
        The slope of ln |M_q(k)| against ln k when every lag has that sign;
        nan when the sign changes inside the range.
    share : float
        The share of the lags with that sign (1 when it never changes).
    asymmetry : float
        The mean over the lags of M_q(k) / A_q(k), A_q the same mean of
        absolute values, from -1 to 1: the part of the moment that does not
        cancel.
    lags : int
        The lags summarised.
    """

    q: float
    sign: int
    zeta: float
    share: float
    asymmetry: float
    lags: int


@dataclasses.dataclass(frozen=True)
class Intermittency:
    """The curvature of zeta(q) in the log-normal model.

    zeta(q) = (H + lambda2/2) q - lambda2 q**2 / 2, fitted to the exponents of
    the orders.

    Attributes
    ----------
    lambda2 : float
        The intermittency; nan when withheld (heavy tails leave fewer than 2
        orders with finite moments; a warning says so).
    ci : Interval or None
        Its 95 % interval.
    log_normal_h : float
        The model's H.
    lags : (int, int)
        The lags of the exponents' fits (the fit range).
    integral_scale : float
        T of the multifractal random walks behind the intervals
        (``integral_scale``, or the series length).
    """

    lambda2: float
    ci: Optional[Interval]
    log_normal_h: float
    lags: Tuple[int, int]
    integral_scale: float = math.nan


@dataclasses.dataclass(frozen=True)
class MultifractalTest:
    """The test of lambda2 = 0 against fractional Brownian motions.

    Attributes
    ----------
    p_value : float
        Small when the series is multifractal; nan when withheld.
    hurst : float
        zeta(2) / 2, the H of the simulated fBm.
    resamples_fbm, resamples_mrw : int
        The simulated series that gave an estimate.
    heavy_tails : bool
        The intermittency and the test are withheld for heavy tails.
    tail_index : float
        Hill's estimate of the lag-1 increments' tail index.
    """

    p_value: float
    hurst: float
    resamples_fbm: int
    resamples_mrw: int
    heavy_tails: bool
    tail_index: float


def _number(value: Optional[float]) -> float:
    # lagfit writes a number that is not finite as null.
    return math.nan if value is None else float(value)


def _interval(pair: Optional[Sequence[Optional[float]]]) -> Optional[Interval]:
    return None if pair is None else Interval(_number(pair[0]), _number(pair[1]))


def _required_interval(pair: Sequence[Optional[float]]) -> Interval:
    return Interval(_number(pair[0]), _number(pair[1]))


@dataclasses.dataclass(frozen=True)
class FitResult:
    """The scaling exponent of a table of lag sums, its interval and its checks.

    Attributes
    ----------
    table : str
        The name given to `fit` (lagfit gives the file's name).
    lags : Interval-like tuple of int
        The fit range used, (first, last).
    n_lags : int
        The lags fitted: those of the range with a finite sum.
    left_out : tuple of int
        Lags of the range left out (an infinite sum).
    points : int or None
        N, the series length, when known.
    weights : {'none', 'log'}
    slope : float
        The fitted slope of ln S(k) against ln k (or ln(S(k) / (N - k))).
    slope_se : float or None
        The interval's standard error of the slope; None without an interval.
    slope_ci, hurst_ci : Interval or None
        The 95 % intervals (low, high) of the slope and of H; None without one.
    r2 : float
    hurst : float
        H = slope / 2.
    interval : str
        How the interval was made: "test-inversion" (N known), "parametric-bootstrap"
        (a range asked for on a long series at a low H, where the resamples come
        from the normal limit), "block-bootstrap", or "none" when N is unknown.
    ols_se : float
        The least-squares standard error of the slope.
    ols_ci : Interval
        The least-squares 95 % interval of the slope.
    t_quantile : float
    interval_model : str or None
        What the interval assumes, in one sentence; None without one.
    default_lags : bool
        True when the range is the default one.
    parametric : ParametricBootstrap or None
    bootstrap : BlockBootstrap or None
        The bootstrap behind the interval.
    bend : Bend
        The slopes of the lower and upper halves.
    line_check : LineCheck or None
        Whether the curve is a line (None without N or enough resamples).
    tails : TailCheck or None
        The increments' tails (None without the series).
    scaling_range : (int, int) or None
        With ``lags='auto'``: the range found, which is the one fitted.
    crossover : Crossover or None
        With ``lags='auto'``, when a second range was found beside it.
    orders : tuple of OrderExponent
        With ``orders``: each order's exponent, in the order asked; empty
        otherwise.
    intermittency : Intermittency or None
        With ``orders``: lambda2 and its interval.
    multifractal : MultifractalTest or None
        With ``orders``: the p-value of lambda2 = 0.
    signed_orders : tuple of SignedOrder
        With ``signed=True``: the signed mean of each odd whole order, in
        the order asked; empty otherwise.
    local_slopes : tuple of float
        d ln S / d ln k, lag by lag.
    warnings : tuple of FitWarning
        Doubts about the fit.

    A number that lagfit writes as null (not finite) is nan here.

    Notes
    -----
    Until version 1.0 `fit` returned a dict. ``to_dict()`` gives that dict
    (exactly what ``lagfit --json`` gives); ``result["hurst"]`` still works
    for old code but warns (DeprecationWarning): use ``result.hurst``.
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
    interval_model: Optional[str]
    default_lags: bool
    parametric: Optional[ParametricBootstrap]
    bootstrap: Optional[BlockBootstrap]
    bend: Bend
    line_check: Optional[LineCheck]
    tails: Optional[TailCheck]
    scaling_range: Optional[Tuple[int, int]]
    crossover: Optional[Crossover]
    orders: Tuple[OrderExponent, ...]
    intermittency: Optional[Intermittency]
    multifractal: Optional[MultifractalTest]
    signed_orders: Tuple[SignedOrder, ...]
    local_slopes: Tuple[float, ...] = dataclasses.field(repr=False)
    warnings: Tuple[FitWarning, ...]
    _json: Dict[str, Any] = dataclasses.field(repr=False, compare=False)

    @classmethod
    def from_dict(cls, data: Dict[str, Any]) -> "FitResult":
        """The result of a dict as ``lagfit --json`` gives it (one table's object)."""
        parametric = data.get("parametric")
        bootstrap = data.get("bootstrap")
        bend = data["bend"]
        line = data.get("line_check")
        tails = data.get("tails")
        found = data.get("scaling_range")
        crossover = data.get("crossover")
        intermittency = data.get("intermittency")
        test = data.get("multifractal")
        return cls(
            table=data["table"],
            lags=(int(data["lags"][0]), int(data["lags"][1])),
            n_lags=int(data["n_lags"]),
            left_out=tuple(int(k) for k in data["left_out"]),
            points=data["points"],
            weights=data["weights"],
            slope=_number(data["slope"]),
            slope_se=None if data["slope_ci"] is None else _number(data["slope_se"]),
            slope_ci=_interval(data["slope_ci"]),
            r2=_number(data["r2"]),
            hurst=_number(data["hurst"]),
            hurst_ci=_interval(data["hurst_ci"]),
            interval=data["interval"],
            ols_se=_number(data["ols_se"]),
            ols_ci=_required_interval(data["ols_ci"]),
            t_quantile=_number(data["t_quantile"]),
            interval_model=data["interval_model"],
            default_lags=bool(data["default_lags"]),
            parametric=None if parametric is None else ParametricBootstrap(
                resamples=parametric["resamples"], dropped=parametric["dropped"],
                seed=parametric["seed"], hurst=_number(parametric["hurst"]),
                sd=_number(parametric["sd"]), mean=_number(parametric["mean"]),
                percentile=_required_interval(parametric["percentile"]),
                basic=_required_interval(parametric["basic"])),
            bootstrap=None if bootstrap is None else BlockBootstrap(
                resamples=bootstrap["resamples"], dropped=bootstrap["dropped"],
                block=bootstrap["block"], seed=bootstrap["seed"],
                spread=_number(bootstrap["spread"]), sd=_number(bootstrap["sd"]),
                mean=_number(bootstrap["mean"]),
                percentile=_required_interval(bootstrap["percentile"]),
                shift=_number(bootstrap["shift"])),
            bend=Bend(_number(bend["lower_slope"]), _number(bend["upper_slope"]),
                      _number(bend["value"]), _number(bend["z"]), _number(bend["threshold"])),
            line_check=None if line is None else LineCheck(
                statistic=line["statistic"], p_value=_number(line["p_value"]),
                level=_number(line["level"]), warns=bool(line["warns"]),
                resamples=int(line["resamples"]), curvature_p=_number(line["curvature_p"]),
                local_slope_max=_number(line["local_slope_max"]),
                local_slope_p=_number(line["local_slope_p"]),
                smooth_t2=_number(line["smooth_t2"]), smooth_p=_number(line["smooth_p"]),
                departs_at=tuple(int(k) for k in line["departs_at"]),
                departures=tuple(_number(v) for v in line["departures"])),
            tails=None if tails is None else TailCheck(
                alpha=_number(tails["alpha"]), upper=_number(tails["upper"]),
                k=int(tails["k"]), warns=bool(tails["warns"])),
            scaling_range=None if found is None else (int(found[0]), int(found[1])),
            crossover=None if crossover is None else Crossover(
                lag=_number(crossover["lag"]), ci=_interval(crossover["ci"]),
                other_lags=(int(crossover["other_lags"][0]), int(crossover["other_lags"][1])),
                other_slope=_number(crossover["other_slope"]),
                other_slope_ci=_required_interval(crossover["other_slope_ci"])),
            orders=tuple(OrderExponent(
                q=_number(o["q"]), zeta=_number(o["zeta"]), zeta_ci=_interval(o["zeta_ci"]),
                h=_number(o["h"]), moment_may_be_infinite=bool(o["moment_may_be_infinite"]),
                fitted=bool(o["fitted"]), ess=_number(o.get("ess")),
                ess_ci=_interval(o.get("ess_ci"))) for o in data.get("orders") or ()),
            intermittency=None if intermittency is None else Intermittency(
                lambda2=_number(intermittency["lambda2"]), ci=_interval(intermittency["ci"]),
                log_normal_h=_number(intermittency["log_normal_h"]),
                lags=(int(intermittency["lags"][0]), int(intermittency["lags"][1])),
                integral_scale=_number(intermittency.get("integral_scale"))),
            multifractal=None if test is None else MultifractalTest(
                p_value=_number(test["p_value"]), hurst=_number(test["hurst"]),
                resamples_fbm=int(test["resamples_fbm"]),
                resamples_mrw=int(test["resamples_mrw"]),
                heavy_tails=bool(test["heavy_tails"]), tail_index=_number(test["tail_index"])),
            signed_orders=tuple(SignedOrder(
                q=_number(o["q"]), sign=int(o["sign"]), zeta=_number(o["zeta"]),
                share=_number(o["share"]), asymmetry=_number(o["asymmetry"]),
                lags=int(o["lags"])) for o in data.get("signed_orders") or ()),
            local_slopes=tuple(_number(v) for v in data["local_slopes"]),
            warnings=tuple(FitWarning(w["kind"], w["measure"], _number(w["value"]),
                                      _number(w["threshold"]), w["message"])
                           for w in data["warnings"]),
            _json=copy.deepcopy(data),
        )

    def to_dict(self) -> Dict[str, Any]:
        """What ``lagfit --json`` gives for the same table and options: a new dict
        with its keys and numbers (a number that is not finite is None)."""
        return copy.deepcopy(self._json)

    def __getitem__(self, key: str) -> Any:
        """The old dict's value of `key`; use the attribute instead."""
        warnings.warn(
            f"fit() returns a FitResult: use result.{key} (or result.to_dict()[{key!r}]) "
            f"in place of result[{key!r}]",
            DeprecationWarning, stacklevel=2)
        return self.to_dict()[key]


# The heads of lagfit's messages that name an option as typed on its command
# line, said as the keyword a Python caller gave.
_COMMAND_LINE_HEADS = [
    (re.compile(r"^--lags ([0-9]+):([0-9]+): "), r"lags=(\1, \2): "),
    (re.compile(r"^--lags auto: "), r"lags='auto': "),
    (re.compile(r"^--points ([0-9]+): "), r"points=\1: "),
    (re.compile(r"^--block ([0-9]+): "), r"block=\1: "),
    # The library's field names where the keyword is another.
    (re.compile(r"^signedOrders: "), r"signed: "),
    (re.compile(r"^integralScale\b"), r"integral_scale"),
]


def _in_python_words(message: str) -> str:
    for head, keyword in _COMMAND_LINE_HEADS:
        message = head.sub(keyword, message, count=1)
    return message


def _lag_pair(lags: Union[Tuple[int, int], Sequence[int], str]) -> Any:
    # 'FIRST:LAST' as lagfit's --lags takes it, whole numbers in digits, or
    # 'auto'.
    if not isinstance(lags, str) or lags == "auto":
        return lags
    match = re.fullmatch(r"([0-9]+):([0-9]+)", lags, flags=re.ASCII)
    if match is None:
        raise ValueError(f"lags={lags!r}: give the first and the last lag as 'FIRST:LAST' or "
                         f"(FIRST, LAST), or 'auto' (e.g. lags=(10, 300))")
    return (int(match.group(1)), int(match.group(2)))


def fit(
    sums: npt.ArrayLike,
    *,
    points: Optional[int] = None,
    series: Optional[npt.ArrayLike] = None,
    lags: Union[Tuple[int, int], Sequence[int], str, None] = None,
    weights: Literal["none", "log"] = "none",
    interval: Optional[Literal["parametric", "block"]] = None,
    resamples: Optional[int] = None,
    seed: Optional[int] = None,
    block: Optional[int] = None,
    orders: Optional[Union[Sequence[float], npt.NDArray[Any]]] = None,
    ess: bool = False,
    signed: bool = False,
    integral_scale: Optional[int] = None,
    name: str = "sums",
    threads: Optional[int] = None,
) -> FitResult:
    """The scaling exponent of a table of lag sums, as ``lagfit --json`` gives it.

    The sums are turned into the table lagsf writes for them (ln k and ln S(k) to
    the digits of its fields, up to the first zero sum) and analysed by lagfit's
    own code with the same options, so that ``fit(...).to_dict()`` equals, key for
    key and digit for digit, ``lagfit --json`` on the program's table file of the
    same sums.

    Parameters
    ----------
    sums : array_like
        The lag sums S(1), S(2), ..., as lag_sums returns them (float32; a
        float64 array is rounded once). The table ends before the first zero sum;
        at most 1000 lags.
    points : int, optional
        The series length N (lagfit's ``--points``), at least 2. With it the
        ordinate is ln(S(k) / (N - k)) and the parametric bootstrap interval is
        made.
    series : array_like, optional
        The series itself (``--series``): N is its length (or ``points`` when
        given, the first ``points`` values), its sums must be ``sums``, and
        ``interval='block'`` can resample it.
    lags : (int, int) or str, optional
        The fit range (``--lags``): a pair (first, last) or 'FIRST:LAST', with
        1 <= first, first + 2 <= last <= 1000. By default lags up to 100, or
        N / 20 when smaller. 'auto' fits the longest range of lags 1 to N / 20
        that the line check accepts as a line, and gives the crossover to the
        range beside it (``scaling_range``, ``crossover``); it needs N.
    weights : {'none', 'log'}, optional
        ``--weights``: every lag alike, or each decade of lags alike.
    interval : {'parametric', 'block'}, optional
        ``--interval``: the parametric bootstrap under fractional Brownian motion
        (the default when N is known), or the moving-block bootstrap of the
        series (needs ``series``).
    resamples : int, optional
        Bootstrap resamples, 10 to 100000 (default 200); needs N.
    seed : int, optional
        Bootstrap seed, 0 to 2**63 - 1 (default 1); needs N. The same seed gives
        the same interval.
    block : int, optional
        The block length of ``interval='block'``, in increments.
    orders : sequence of float, optional
        ``--orders``: the structure functions of these orders (each from
        0.01 to 8, no two closer than 0.01) from ``series``, which it needs. For each
        order q the exponent zeta(q) of S_q(k), the mean of
        |x[j+k] - x[j]|**q, over the fit range, with its 95 % interval and
        h = zeta(q) / q (``orders``); the intermittency lambda2, the
        curvature of zeta(q), with its interval from simulated multifractal
        random walks (``intermittency``); and the p-value of lambda2 = 0
        against fBm, a test of multifractality (``multifractal``). An order
        whose moment the increments' heavy tail may make infinite is flagged
        and left out of lambda2. ``resamples`` and ``seed`` apply to these
        simulations too.
    ess : bool, optional
        ``--ess``: extended self-similarity, each order's ``ess``, the slope
        of ln S_q(k) against ln S_3(k) over the fit range, with its interval
        ``ess_ci``. Needs 3 among ``orders``.
    signed : bool, optional
        ``--signed``: the signed means of the odd whole orders of ``orders``
        (1, 3, 5, 7; one at least) over the fit range, orders 3 to 7 taken
        about each lag's mean increment (``signed_orders``: the sign, the
        share of lags with it, the exponent of |M_q(k)| when it never
        changes, and the asymmetry).
    integral_scale : int, optional
        ``--integral-scale``: T, in steps of the series, of the multifractal
        random walks behind the orders' intervals, 1 to 10**9 (default: the
        series length). Needs ``orders``.
    name : str, optional
        The result's ``table`` (lagfit gives the file's name).
    threads : int, optional
        ``--threads``: at most this many threads, 1 or more (default: one a
        core the process may run on, as its affinity mask allows), for the
        simulations, the structure functions and the lag sums of the fit.
        The result is the same to the last bit either way.

    Returns
    -------
    FitResult
        slope, hurst, r2, the intervals ``slope_ci`` and ``hurst_ci`` as
        ``Interval(low, high)`` (None without N), the lags used, those left
        out, the warnings as `FitWarning` objects, with ``orders`` the
        exponents of every order (``orders``, ``intermittency``,
        ``multifractal``)...; ``to_dict()`` gives the dict of
        ``lagfit --json``.

    Raises
    ------
    TypeError
        If an argument has the wrong type, or lags is no pair.
    ValueError
        If an option is out of range or needs another that is missing (as
        lagfit refuses such a command line), if the sums hold a NaN or negative
        value before their first zero or a sum past lag 1000, or if lagfit
        cannot serve the request (fewer than 3 lags in the range, a series whose
        sums are not ``sums``, orders without the series...). Options are named as keywords:
        "lags=(300, 10): the range must hold at least 3 lags, ...".
    KeyboardInterrupt
        If Ctrl-C is pressed: the fit stops after the resample under way, in
        the bootstraps of ``orders`` too (called from a thread other than the
        main one, which alone receives signals, the fit runs to its end).

    Notes
    -----
    Until version 1.0 `fit` returned the dict that ``to_dict()`` now gives;
    ``result["key"]`` still reads it, with a DeprecationWarning.

    The GIL is released during the fit. Fits asked for from several threads run
    one after another: the simulation's FFT planner is not thread-safe.

    Examples
    --------
    >>> import lagsf
    >>> x = lagsf.read_series("run.dat")                # doctest: +SKIP
    >>> result = lagsf.fit(lagsf.lag_sums(x), points=len(x))  # doctest: +SKIP
    >>> result.hurst, result.hurst_ci                    # doctest: +SKIP
    (0.49..., Interval(low=0.46..., high=0.53...))
    >>> m = lagsf.fit(lagsf.lag_sums(x), series=x, orders=[1, 2, 3, 4])  # doctest: +SKIP
    >>> [(o.q, o.zeta, o.zeta_ci) for o in m.orders]                   # doctest: +SKIP
    >>> m.intermittency.lambda2, m.intermittency.ci, m.multifractal.p_value  # doctest: +SKIP
    >>> t = lagsf.fit(lagsf.lag_sums(x), series=x, orders=[1, 2, 3],   # doctest: +SKIP
    ...               ess=True, signed=True)
    >>> t.orders[0].ess, t.signed_orders[1].sign, t.signed_orders[1].zeta  # doctest: +SKIP
    """
    core_fit = getattr(_core, "fit", None)
    if core_fit is None:
        raise NotImplementedError("this lagsf was built without lagfit (LAGSF_BUILD_TOOLS=OFF)")
    pair = None if lags is None else _lag_pair(lags)
    try:
        data = core_fit(sums, points, series, pair, weights, interval, resamples, seed, block,
                        orders, bool(ess), bool(signed), integral_scale, name, threads)
    except ValueError as error:
        raise ValueError(_in_python_words(str(error))) from None
    return FitResult.from_dict(data)
