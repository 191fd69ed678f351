"""The functions of the package lagsf (see its docstring), over the compiled
lagsf._core; the package itself imports only what it exports from here."""

from __future__ import annotations

import os
import re
import warnings
from typing import Any, Final, Literal, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _core
from ._results import FitResult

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
        The number of lags, at least 1 (default 1000, the program's). Lags
        from len(x) on have no terms and their sums are 0.0, as in the program.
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
        If x is not one-dimensional, holds fewer than 2 values (no lag has a
        term), holds a value that is not finite in single precision (NaN,
        infinity, or beyond about 3.4e38), or is too long; or if max_lag or
        threads is below 1.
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
    max_lag: int = 1000,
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
    max_lag : int, optional
        The largest lag, at least 1 (default 1000, as for `lag_sums`). Lags
        from len(x) on have no pair.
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
        If x or orders is not one-dimensional, x holds fewer than 2 values or an
        infinite value (the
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
        If sums is not one-dimensional or empty, or holds a NaN or a negative
        value before its first zero (such a sum has no logarithm; the program
        would stop with its DOMAIN report).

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


# ------------------------------------------------------------------ fit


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


class LagsfWarning(UserWarning):
    """A warning of `fit`: each of lagfit's "warning" lines (the curve is no line,
    the slope at the edge of the model, a range past N / 10, heavy tails, the
    orders' doubts), each with the text of the result's `FitWarning`, and its
    notes: no interval without the series length (or with gaps), and sums of
    a long series formed in single precision.

    Filter them as any warning: ``warnings.simplefilter("ignore", lagsf.LagsfWarning)``
    hides them, ``"error"`` makes them exceptions; the result's ``warnings``
    holds the same doubts whatever the filter.
    """


# The series length up to which lag_sums' single-precision sums are the
# program's, and lagfit's (statistics/constants.h, kProgramPoints).
_PROGRAM_POINTS = 50_000


def _warn(message: str) -> None:
    # Shown at the caller of fit.
    warnings.warn(message, LagsfWarning, stacklevel=4)


def _warn_as_lagfit(result: FitResult, from_sums: bool) -> None:
    """lagfit's warnings and notes for `result`, as LagsfWarning."""
    for w in result.warnings:
        _warn(w.message)
    if result.interval == "none":
        if result.csv_gaps:
            _warn(f"no interval with gaps in the series ({result.csv_gaps} values missing): the "
                  f"simulated series have none")
        else:
            _warn("no interval without the series length N: give points=N or series=...; "
                  "without N the sums' N - k terms also bend the line")
    if from_sums and result.points is not None and result.points > _PROGRAM_POINTS:
        _warn(f"sums of a series of {result.points} values: past {_PROGRAM_POINTS:,} values the "
              f"sums lag_sums forms by lagsf's rule (in single precision) lose precision "
              f"(1.5 % at 10**7 values), and the slope with them; fit(series=x) forms them "
              f"in double precision there, as lagfit --csv does")


def fit(
    sums: Optional[npt.ArrayLike] = None,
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
    name: Optional[str] = None,
    threads: Optional[int] = None,
    profile: bool = False,
) -> FitResult:
    """The scaling exponent of a table of lag sums, or of a series, as ``lagfit --json``
    gives it.

    The sums are turned into the table lagsf writes for them (ln k and ln S(k) to
    the digits of its fields, up to the first zero sum) and analysed by lagfit's
    own code with the same options, so that ``fit(...).to_dict()`` equals, key for
    key and digit for digit, ``lagfit --json`` on the program's table file of the
    same sums. Without the sums, ``fit(series=x)`` forms them itself as
    ``lagfit --csv`` forms those of a column (the program's sums up to 50,000
    values, double precision beyond; every lag up to 1000 or N - 1) and gives
    what ``lagfit --csv --json`` gives for a column of the same values.

    Parameters
    ----------
    sums : array_like, optional
        The lag sums S(1), S(2), ..., as lag_sums returns them (float32; a
        float64 array is rounded once). The table ends before the first zero sum;
        at most 1000 lags. Values no lag sums of a series hold (a negative or
        NaN value, a nonzero value past lag 1000, sums that grow faster than
        the differences they add allow) are refused as "this looks like a
        series". Leave it out to fit ``series`` alone.
    points : int, optional
        The series length N (lagfit's ``--points``), at least 2. With it the
        ordinate is ln(S(k) / (N - k)) and the parametric bootstrap interval is
        made. Not with the series alone, whose length is N.
    series : array_like, optional
        The series itself. With ``sums`` (``--series``): N is its length (or
        ``points`` when given, the first ``points`` values), its sums must be
        ``sums``, and ``interval='block'`` can resample it. Alone (``--csv``):
        its values (float64 kept as such for the sums of a series longer than
        50,000 values, each rounded to float32 otherwise), at least 4; with
        ``orders`` a NaN is a gap, and the table then holds the mean squares
        over the pairs without a gap (no interval is simulated then, and
        ``csv_gaps`` counts the gaps).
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
        The result's ``table`` (lagfit gives the file's name; default "sums", or
        "series" for the series alone).
    threads : int, optional
        ``--threads``: at most this many threads, 1 or more (default: one a
        core the process may run on, as its affinity mask allows), for the
        simulations, the structure functions and the lag sums of the fit.
        The result is the same to the last bit either way.
    profile : bool, optional
        ``--profile``: analyse the cumulative sum of the series less its mean
        instead of the series, as for a stationary noise, whose exponent is
        that of its cumulative sum (lagfit warns, kind ``noise``, when a series
        looks like one). The table of ``sums`` (which must be the series')
        is replaced by the profile's, and everything is made from it. Needs
        ``series``.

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
        If an argument has the wrong type, lags is no pair, or neither sums nor
        series is given.
    ValueError
        If an option is out of range or needs another that is missing (as
        lagfit refuses such a command line), if the sums hold what no lag sums
        of a series hold ("sums[25] (lag 26) is negative and has no logarithm;
        this looks like a series: pass series=... or call lag_sums first"), if
        the series alone holds fewer than 4 values or a NaN without orders, if
        a series beside the sums holds a NaN or more than 50,000 values (their
        sums are formed otherwise: pass the series alone), or if lagfit cannot
        serve the request (fewer than 3 lags in the range, a series whose sums
        are not ``sums``, orders without the series...). Options are named as
        keywords: "lags=(300, 10): the range must hold at least 3 lags, ...".
    KeyboardInterrupt
        If Ctrl-C is pressed: the fit stops after the resample under way, in
        the bootstraps of ``orders`` too (called from a thread other than the
        main one, which alone receives signals, the fit runs to its end).

    Warns
    -----
    LagsfWarning
        Each of lagfit's warnings, the text of the result's `FitWarning`
        (``result.warnings``), in the order lagfit prints them; the notes of
        its text: no interval without the series length ("give points=N or
        series=...", and the sums' N - k terms bend the line) or with gaps in
        the series; and sums of a series longer than 50,000 values, which
        `lag_sums` forms in single precision by the program's rule: they lose
        precision there, and ``fit(series=x)`` forms better ones.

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
    >>> result = lagsf.fit(series=x)                     # doctest: +SKIP
    >>> result.hurst, result.hurst_ci                    # doctest: +SKIP
    (0.49..., Interval(low=0.46..., high=0.53...))
    >>> print(result.summary())                          # doctest: +SKIP
    >>> same = lagsf.fit(lagsf.lag_sums(x), points=len(x))  # doctest: +SKIP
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
    if name is None:
        name = "sums" if sums is not None else "series"
    result: FitResult = core_fit(sums, points, series, pair, weights, interval, resamples, seed,
                                 block, orders, bool(ess), bool(signed), integral_scale, name,
                                 threads, bool(profile))
    _warn_as_lagfit(result, sums is not None)
    return result


def plot(result: FitResult, ax: Any = None, *,
         kind: Literal["loglog", "local-slope", "orders", "order-curves"] = "loglog",
         ref: Sequence[Union[float, str]] = ()) -> Any:
    """lagfit's figure of a fit, drawn into matplotlib Axes (``lagfit --plot``).

    matplotlib is imported only when this is called (Debian's
    ``python3-matplotlib``); the figure is the caller's, so that the panel
    goes into a figure of their own.

    Parameters
    ----------
    result : FitResult
        What `fit` returned (or `FitResult.from_dict` made from lagfit's JSON).
    ax : matplotlib.axes.Axes, optional
        Where to draw (default: ``plt.gca()``, the current Axes).
    kind : {'loglog', 'local-slope', 'orders', 'order-curves'}, optional
        'loglog' (the default): the points ln k, ``result.curve`` (ln S(k), or
        ln(S(k) / (N - k)) with N), the line of the slope reported over the
        lags it was fitted to (with ``gls`` lags 1 to ``gls.lags``, and the
        least-squares line of the fit range dashed beside it; else the
        least-squares line, ``ols_slope`` and ``ols_intercept``), a legend
        naming each with its lags in the corner that hides the least, a red
        mark for each warning, the fit range shaded and each slope of ``ref``
        as a labelled line through the middle of the reported line.
        'local-slope': the local slope d ln S / d ln k at every lag
        (``curve_slopes``), scaled to the lags fitted, both slopes as levels
        and ``ref`` as labelled levels. Each sets the Axes' limits as lagfit
        does, so draw into them last. 'orders' (a fit with orders):
        zeta(q) of each order with its 95 % interval, the monofractal line
        q H (H = zeta(2) / 2), the fitted log-normal curve, and each slope r of
        ``ref`` as the line zeta(q) = r q / 2. 'order-curves' (a fit with orders):
        each order's ln(S_q(k) / S_q(k0)) against ln k (k0 the first lag fitted
        where the curves have a value), with its fitted line over the range.
        lagfit's figure is 'loglog' over 'local-slope', or with orders
        'order-curves' beside 'orders'.
    ref : sequence of float or str, optional
        Reference slopes (lagfit's ``--ref``): numbers or fractions as text
        ("2/3").

    Returns
    -------
    matplotlib.axes.Axes
        The Axes drawn into.

    Raises
    ------
    TypeError
        If result is no FitResult, or ref is a str rather than a sequence.
    ValueError
        If kind is none of the four, 'orders' or 'order-curves' is asked of a
        fit without orders, or a slope of ref is not a number or fraction.
    ModuleNotFoundError
        If matplotlib is not installed.

    Examples
    --------
    >>> import matplotlib.pyplot as plt, lagsf           # doctest: +SKIP
    >>> result = lagsf.fit(series=lagsf.read_series("run.dat"))  # doctest: +SKIP
    >>> fig, (top, bottom) = plt.subplots(2, sharex=True)  # doctest: +SKIP
    >>> lagsf.plot(result, top, ref=["2/3"])              # doctest: +SKIP
    >>> lagsf.plot(result, bottom, kind="local-slope")    # doctest: +SKIP
    """
    from . import _plot  # matplotlib comes with it, only when asked for

    return _plot.plot(result, ax, kind=kind, ref=ref)
