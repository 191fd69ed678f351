"""Structure functions, lag sums and fits beyond one machine, on Dask.

One very long series (a dask array of any length and chunking, read from
Zarr, HDF5, NetCDF...) is cut into blocks of a fixed length; every block's
partial sums are formed over the block and its halo (the max_lag values
after it) by the same kernels as the in-memory calls, on whichever worker
holds it, and the partials are combined in a fixed order. Many series at
once (a long-format table: series id, time, value) are fitted one series
per row of the result.

This module needs dask (Debian: python3-dask; python3-distributed for a
cluster); the rest of lagsf never imports it.

Functions
---------
structure_functions(x, orders, max_lag, *, signed=False, block=2**20, ...)
    As lagsf.structure_functions, for a dask array.
lag_sums(x, max_lag=1000, *, block=2**20, ...)
    As lagsf.lag_sums (the program's single-precision rule), bit for bit.
fit(x, *, lags=None, ..., program_sums=False)
    lagsf.fit of the series' lag sums and its length N.
fit_many(frame, by, *, value, time=None, ...)
    One lagsf.fit per series of a long-format table, as a pandas DataFrame.
ensemble_structure_functions(frame, by, *, value, orders, max_lag, ...)
    The pair-weighted mean structure function over all series, with an
    interval from resampling whole series.

Reproducibility
---------------
The float64 structure functions are formed from fixed-size blocks of the
series, ``block`` values each (a multiple of 4,096, the kernels' run), that
start at multiples of ``block`` whatever the array's own chunks are: each
block's totals are the compensated (Neumaier) totals of the very runs the
in-memory call forms, and the blocks' totals are combined by the same
compensated addition in block order, eight blocks to a task, then eight of
those, and so on: a tree whose shape depends only on the number of blocks.
So the result depends on the values, ``orders``, ``max_lag`` and ``block``
alone: the same bits from run to run, for every chunking, on any cluster.
It differs from the in-memory call only in where the compensated sums of
the runs restart (once a block), by a few units in the last place (within
1e-12 relative by far).

The program's single-precision lag sums round the sum after every term, in
increasing order of the terms; no tree of partial sums can give those bits.
`lag_sums` keeps them: the blocks form their terms in turn, each block's
task adding onto the sums the block before it left (a chain of small
messages; within a block the lags are shared among ``threads``), so the
result is, bit for bit, lagsf.lag_sums of the whole series.
"""

from __future__ import annotations

import math
import sys
import zlib
from typing import Any, Callable, Dict, List, Mapping, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

import dask
import dask.array as da

import lagsf
from lagsf import _core

__all__ = [
    "DEFAULT_BLOCK",
    "EnsembleStructureFunctions",
    "ensemble_structure_functions",
    "fit",
    "fit_many",
    "lag_sums",
    "structure_functions",
]

#: The block length of the fixed-size partials (2**20 values, 8 MB of float64).
DEFAULT_BLOCK = 1 << 20
# Positions per run of the structure-function kernel: blocks start at its
# multiples, so that every run of a block is a run of the whole series.
_RUN = 4096
# Partials combined by one task of the tree.
_FAN_IN = 8

# Called by every block task before its work, as hook(kind, index), when
# set: tests hold a phase of a run with it (a callable that pickles).
_block_hook: Optional[Callable[[str, int], None]] = None


# ------------------------------------------------------------------ scheduling


def _client() -> Any:
    """The distributed client in use, or None (the local schedulers)."""
    if "distributed" not in sys.modules:
        return None
    try:
        from distributed import default_client
        return default_client()
    except (ImportError, ValueError):
        return None


def _compute(collections: Sequence[Any], progress: bool) -> List[Any]:
    """Computes `collections` on the client in use or dask's own scheduler.

    With a client, the futures are gathered and cancelled when anything
    (Ctrl-C's KeyboardInterrupt included) interrupts the wait, so that no
    work of the call goes on in the cluster. progress=True shows dask's
    progress bar: distributed.progress with a client, else
    dask.diagnostics.ProgressBar.
    """
    client = _client()
    if client is None:
        if progress:
            from dask.diagnostics import ProgressBar
            with ProgressBar():
                return list(dask.compute(*collections))
        return list(dask.compute(*collections))
    futures: List[Any] = []
    try:
        futures = client.compute(list(collections))
        if progress:
            from distributed import progress as show_progress
            show_progress(futures)
        return list(client.gather(futures))
    except BaseException:
        if futures:
            client.cancel(futures)
        raise


def _hook() -> Optional[Callable[[str, int], None]]:
    return _block_hook


# ------------------------------------------------------------------ blocks of one series


def _as_series(x: Any) -> Any:
    """x as a one-dimensional dask array (a numpy, Zarr or HDF5 array is wrapped)."""
    if not isinstance(x, da.Array):
        x = da.from_array(x, chunks=DEFAULT_BLOCK) if hasattr(x, "shape") else da.asarray(
            np.asarray(x))
    if x.ndim != 1:
        raise ValueError(f"x must be one-dimensional, not of shape {x.shape}")
    if math.isnan(x.shape[0]):
        raise ValueError("x must have a known length (call x.compute_chunk_sizes() first)")
    kind = np.dtype(x.dtype).kind
    if kind not in "fiub":
        raise TypeError(f"x must hold real numbers, not values of dtype {x.dtype}")
    return x


def _block_length(block: Any) -> int:
    if isinstance(block, bool) or not isinstance(block, (int, np.integer)):
        raise TypeError(f"block must be an integer, not {type(block).__name__}")
    if block < _RUN or block % _RUN != 0:
        raise ValueError(f"block must be a positive multiple of {_RUN}, not {block}")
    return int(block)


def _blocks(x: Any, block: int, halo: int) -> List[Tuple[Any, List[Any], int]]:
    """(block, halo pieces, offset) for every block of `x`, as delayed values.

    The blocks are `block` values each from position 0 on, whatever the
    array's chunks; a block's halo is the `halo` values after it, from as
    many following blocks as it takes (each piece cut to what is needed)."""
    n = int(x.shape[0])
    if n == 0:
        return []
    pieces = x.rechunk(block).to_delayed().ravel().tolist()
    out = []
    for i, piece in enumerate(pieces):
        start = i * block
        end = min(n, start + block)
        wanted = min(halo, n - end)
        halo_pieces = []
        j = i + 1
        while wanted > 0:
            take = min(wanted, block)
            halo_pieces.append(pieces[j][:take] if take < block else pieces[j])
            wanted -= take
            j += 1
        out.append((piece, halo_pieces, start))
    return out


def _joined(values: Any, halo: Sequence[Any]) -> Any:
    return np.concatenate([np.asarray(values)] + [np.asarray(h) for h in halo]) if halo else values


def _partials_of_block(values: Any, *halo: Any, orders: List[float], lags: int, signed: bool,
                       offset: int, index: int, threads: Optional[int],
                       hook: Optional[Callable[[str, int], None]]) -> Tuple[Any, Any, Any]:
    if hook is not None:
        hook("structure", index)
    x = _joined(values, halo)
    return _core.structure_partials(x, len(values), orders, lags, signed, offset, threads)


def _combined(*parts: Tuple[Any, Any, Any]) -> Tuple[Any, Any, Any]:
    """Partials in order, as one: the later sums added by Neumaier's
    compensated addition (as the kernel adds its runs), the lost parts
    added up; the same operations in the same order every time."""
    total = np.array(parts[0][0], dtype=np.float64, copy=True)
    lost = np.array(parts[0][1], dtype=np.float64, copy=True)
    pairs = np.array(parts[0][2], dtype=np.int64, copy=True)
    for sums, more_lost, more_pairs in parts[1:]:
        t = total + sums
        lost += np.where(np.abs(total) >= np.abs(sums), (total - t) + sums, (sums - t) + total)
        lost += more_lost
        total = t
        pairs += more_pairs
    return total, lost, pairs


def _tree(nodes: List[Any], name: str) -> Any:
    """The nodes combined _FAN_IN at a time, level after level, in order."""
    combine = dask.delayed(_combined, pure=True)
    level = 0
    while len(nodes) > 1:
        nodes = [combine(*nodes[i:i + _FAN_IN],
                         dask_key_name=f"{name}-combine-{level}-{i // _FAN_IN}")
                 for i in range(0, len(nodes), _FAN_IN)]
        level += 1
    return nodes[0]


def _checked_request(orders: Any, max_lag: Any, signed: bool,
                     threads: Optional[int]) -> List[float]:
    # The in-memory call's own checks and messages, on the shortest series
    # it takes.
    _core.structure_functions(np.zeros(2), orders, max_lag, bool(signed), threads)
    return [float(q) for q in np.asarray(orders, dtype=np.float64).ravel()]


def _structure_totals(x: Any, orders: List[float], max_lag: int, signed: bool, block: int,
                      threads: Optional[int]) -> Tuple[Any, int]:
    """The delayed (sums, lost, pairs) of the whole series over lags
    1 .. min(max_lag, N - 1), and that lag count."""
    n = int(x.shape[0])
    lags = min(max_lag, max(n - 1, 1))
    token = dask.base.tokenize(x, orders, lags, signed, block)
    name = f"lagsf-structure-{token}"
    hook = _hook()
    block_task = dask.delayed(_partials_of_block, pure=True)
    nodes = [block_task(values, *halo, orders=orders, lags=lags, signed=bool(signed),
                        offset=offset, index=i, threads=threads, hook=hook,
                        dask_key_name=f"{name}-block-{i}")
             for i, (values, halo, offset) in enumerate(_blocks(x, block, lags))]
    if not nodes:
        empty = (np.zeros((len(orders), lags)), np.zeros((len(orders), lags)),
                 np.zeros(lags, dtype=np.int64))
        return dask.delayed(empty), lags
    return _tree(nodes, name), lags


def _means(totals: Tuple[Any, Any, Any], rows: int, max_lag: int) -> lagsf.StructureFunctions:
    sums, lost, pairs = totals
    lags = sums.shape[1]
    values = np.full((rows, max_lag), np.nan)
    with np.errstate(invalid="ignore", divide="ignore"):
        means = (sums + lost) / pairs.astype(np.float64)
    values[:, :lags] = np.where(pairs > 0, means, np.nan)
    counts = np.zeros(max_lag, dtype=np.int64)
    counts[:lags] = pairs
    return lagsf.StructureFunctions(values, counts)


def structure_functions(
    x: Any,
    orders: Union[Sequence[float], npt.NDArray[Any]],
    max_lag: int,
    *,
    signed: bool = False,
    block: int = DEFAULT_BLOCK,
    threads: Optional[int] = 1,
    progress: bool = False,
) -> lagsf.StructureFunctions:
    """lagsf.structure_functions of a series held as a dask array.

    The same means of |x[j+k] - x[j]|**q over the pairs without a gap (NaN),
    formed block by block where the blocks live (the distributed client in
    use, else dask's own scheduler), and combined in a fixed order (see the
    module's notes): the result is the same object the in-memory call gives,
    its values within a few units in the last place of it, and the same bits
    for every chunking and every run.

    Parameters
    ----------
    x : dask.array.Array or array_like
        The series, one-dimensional, of real numbers; any length and
        chunking. A Zarr, HDF5 or numpy array is wrapped in a dask array.
    orders, max_lag, signed
        As for lagsf.structure_functions (the same checks and messages).
    block : int, optional
        The length of the fixed blocks, a multiple of 4096 (default 2**20).
        The bits depend on it, never on the chunks; a task holds a block and
        its halo of max_lag values (block larger than max_lag keeps that to
        one block more than the block itself).
    threads : int, optional
        Threads of each block's task (default 1: one a task, as dask's
        workers count them; None: one a core the worker may use).
    progress : bool, optional
        Show dask's progress bar (distributed.progress with a client,
        dask.diagnostics.ProgressBar otherwise).

    Returns
    -------
    lagsf.StructureFunctions
        values (len(orders), max_lag) and pairs (max_lag,).

    Raises
    ------
    ValueError, TypeError
        As the in-memory call, an infinite value named by its index in the
        whole series.
    KeyboardInterrupt
        On Ctrl-C; the call's futures are cancelled first.
    """
    x = _as_series(x)
    size = _block_length(block)
    checked = _checked_request(orders, max_lag, signed, threads)
    totals, _ = _structure_totals(x, checked, int(max_lag), bool(signed), size, threads)
    (result,) = _compute([totals], progress)
    return _means(result, len(checked), int(max_lag))


# ------------------------------------------------------------------ the program's lag sums


def _lag_sums_of_block(sums: Any, values: Any, *halo: Any, offset: int, index: int,
                       threads: Optional[int], hook: Optional[Callable[[str, int], None]]) -> Any:
    if hook is not None:
        hook("lag_sums", index)
    x = _joined(values, halo)
    return _core.block_lag_sums(x, len(values), sums, offset, threads)


def _lag_sums_delayed(x: Any, max_lag: int, block: int, threads: Optional[int]) -> Any:
    n = int(x.shape[0])
    halo = min(max_lag, max(n - 1, 0))
    token = dask.base.tokenize(x, max_lag, block)
    name = f"lagsf-lag-sums-{token}"
    hook = _hook()
    sums: Any = np.zeros(max_lag, dtype=np.float32)
    step = dask.delayed(_lag_sums_of_block, pure=True)
    for i, (values, pieces, offset) in enumerate(_blocks(x, block, halo)):
        sums = step(sums, values, *pieces, offset=offset, index=i, threads=threads, hook=hook,
                    dask_key_name=f"{name}-block-{i}")
    return dask.delayed(sums) if isinstance(sums, np.ndarray) else sums


def lag_sums(
    x: Any,
    max_lag: int = 1000,
    *,
    block: int = DEFAULT_BLOCK,
    threads: Optional[int] = None,
    progress: bool = False,
) -> npt.NDArray[np.float32]:
    """lagsf.lag_sums of a series held as a dask array, bit for bit.

    The program's rule (the sum rounded to single precision after every
    term, the terms in increasing order) is kept across the blocks: each
    block's task adds its terms onto the sums the block before it left, so
    the blocks run one after another (where their values are), each with
    its lags shared among ``threads``. The result equals lagsf.lag_sums of
    the whole series to the last bit, with no limit on the length (each
    block and its halo is at most 2**30 values). For sums that run on every
    worker at once, in double precision, use structure_functions(x, [2],
    max_lag): its values times its pairs.

    Parameters
    ----------
    x : dask.array.Array or array_like
        The series, one-dimensional, finite in single precision.
    max_lag : int, optional
        As for lagsf.lag_sums.
    block : int, optional
        The length of the blocks, a multiple of 4096 (default 2**20); the
        bits do not depend on it.
    threads : int, optional
        Threads of each block's task (default: one a core the worker may use).
    progress : bool, optional
        Show dask's progress bar.

    Returns
    -------
    numpy.ndarray
        float32 array of shape (max_lag,).

    Raises
    ------
    ValueError, TypeError
        As lagsf.lag_sums; a value that is not finite is named by its index
        in the whole series.
    KeyboardInterrupt
        On Ctrl-C; the call's futures are cancelled first.
    """
    x = _as_series(x)
    size = _block_length(block)
    # The in-memory call's checks of max_lag and threads, on the shortest
    # series it takes.
    _core.lag_sums(np.zeros(2, dtype=np.float32), max_lag, threads)
    (result,) = _compute([_lag_sums_delayed(x, int(max_lag), size, threads)], progress)
    return np.asarray(result, dtype=np.float32)


# ------------------------------------------------------------------ fit


def _fit_sums(totals: Tuple[Any, Any, Any], n: int) -> npt.NDArray[np.float32]:
    """The sums S(k) the fit reads, rounded once to single precision: each
    lag's total, or where gaps left fewer than N - k pairs the mean square
    times N - k, so that ln(S(k) / (N - k)) is the mean square's logarithm."""
    sums, lost, pairs = totals
    total = sums[0] + lost[0]
    lags = np.arange(1, len(total) + 1)
    full = n - lags
    with np.errstate(invalid="ignore", divide="ignore"):
        scaled = np.where(pairs > 0, total / pairs.astype(np.float64) * full, 0.0)
    return np.where(pairs == full, total, scaled).astype(np.float32)


def fit(
    x: Any,
    *,
    lags: Union[Tuple[int, int], Sequence[int], str, None] = None,
    weights: str = "none",
    resamples: Optional[int] = None,
    seed: Optional[int] = None,
    name: str = "sums",
    program_sums: bool = False,
    block: int = DEFAULT_BLOCK,
    threads: Optional[int] = None,
    progress: bool = False,
) -> lagsf.FitResult:
    """lagsf.fit of a long series' lag sums and its length N, from dask.

    The fit needs only the sums of lags 1 .. 1000 and N: the sums are
    formed by the blocks (see structure_functions and lag_sums), then
    lagsf.fit(sums, points=N, ...) gives the same result as in memory for
    those sums. With a distributed client in use the fit itself (its
    simulations: the interval, the line check, the search of
    ``lags='auto'``) runs as one task on a worker, with the worker's
    threads; the library draws them from ``seed`` alone, so the result does
    not depend on the cluster. The library forms its simulations inside one
    call and gives no way to split them into tasks of their own.

    Parameters
    ----------
    x : dask.array.Array or array_like
        The series. NaN values are gaps: each lag's sum is then its mean
        square over the pairs left times N - k (the interval's simulations
        assume no gap).
    lags, weights, resamples, seed, name
        As for lagsf.fit.
    program_sums : bool, optional
        False (default): the sums in double precision from the tree of
        blocks (rounded once to single precision for the table), on every
        worker at once. True: the program's single-precision sums
        (lag_sums), bit for bit those of lagsf.lag_sums, so that the result
        equals lagsf.fit(lagsf.lag_sums(x), points=len(x)) exactly; the
        blocks then run one after another, and a sum rounded after every
        term stops growing long before 10**8 terms.
    block, threads, progress
        As for structure_functions; threads also bounds the fit's own.

    Returns
    -------
    lagsf.FitResult
    """
    x = _as_series(x)
    size = _block_length(block)
    n = int(x.shape[0])
    max_lag = min(1000, max(n - 1, 1))
    if program_sums:
        (sums,) = _compute([_lag_sums_delayed(x, max_lag, size, threads)], progress)
        sums = np.asarray(sums, dtype=np.float32)
    else:
        totals, _ = _structure_totals(x, [2.0], max_lag, False, size, threads)
        (formed,) = _compute([totals], progress)
        sums = _fit_sums(formed, n)
    options: Dict[str, Any] = dict(points=n, lags=lags, weights=weights, resamples=resamples,
                                   seed=seed, name=name, threads=threads)
    client = _client()
    if client is None:
        return lagsf.fit(sums, **options)
    future = client.submit(lagsf.fit, sums, **options, pure=True)
    try:
        return future.result()
    except BaseException:
        future.cancel()
        raise


# ------------------------------------------------------------------ many series


_FIT_COLUMNS = ["points", "slope", "slope_low", "slope_high", "hurst", "hurst_low", "hurst_high",
                "r2", "first_lag", "last_lag", "interval", "warnings", "error"]


def _fit_row(values: Any, options: Mapping[str, Any]) -> Dict[str, Any]:
    """What lagsf.fit(lagsf.lag_sums(values), points=len(values), ...) gives
    for one series, as a row; a series lagfit cannot fit gives its message
    in `error` and NaN numbers."""
    n = len(values)
    row: Dict[str, Any] = dict(points=n, slope=math.nan, slope_low=math.nan,
                               slope_high=math.nan, hurst=math.nan, hurst_low=math.nan,
                               hurst_high=math.nan, r2=math.nan, first_lag=0, last_lag=0,
                               interval="", warnings="", error=None)
    try:
        result = lagsf.fit(lagsf.lag_sums(values, options["max_lag"],
                                          threads=options.get("threads")),
                           points=n, **{k: v for k, v in options.items() if k != "max_lag"})
    except ValueError as error:
        row["error"] = str(error)
        return row
    row.update(slope=result.slope, hurst=result.hurst, r2=result.r2,
               first_lag=result.lags[0], last_lag=result.lags[1], interval=result.interval,
               warnings="; ".join(w.message for w in result.warnings))
    if result.slope_ci is not None:
        row.update(slope_low=result.slope_ci.low, slope_high=result.slope_ci.high)
    if result.hurst_ci is not None:
        row.update(hurst_low=result.hurst_ci.low, hurst_high=result.hurst_ci.high)
    return row


def _series_of(part: Any, by: str, value: str, time: Optional[str]) -> List[Tuple[Any, Any]]:
    """(id, values) of every series of a pandas frame, by id, each in time order."""
    frame = part.reset_index() if by not in part.columns else part
    order = [by] if time is None else [by, time]
    frame = frame.sort_values(order, kind="stable")
    ids = frame[by].to_numpy()
    values = frame[value].to_numpy()
    if len(ids) == 0:
        return []
    starts = np.flatnonzero(np.r_[True, ids[1:] != ids[:-1]])
    ends = np.r_[starts[1:], len(ids)]
    return [(ids[s], values[s:e]) for s, e in zip(starts, ends)]


def _fit_part(part: Any, by: str, value: str, time: Optional[str],
              options: Mapping[str, Any]) -> Any:
    import pandas as pd
    hook = options.get("hook")
    rows = []
    for series_id, values in _series_of(part, by, value, time):
        if hook is not None:
            hook("fit_many", 0)
        rows.append(dict(series=series_id, **_fit_row(values, options["fit"])))
    frame = pd.DataFrame(rows, columns=["series"] + _FIT_COLUMNS)
    return frame


def _frame_of(frame: Any, by: str, value: str, time: Optional[str]) -> Any:
    """A long-format table as a pandas or dask DataFrame: a mapping of column
    names to one-dimensional arrays (numpy, Zarr, HDF5, dask) is put together
    as a dask DataFrame."""
    if isinstance(frame, Mapping):
        import dask.dataframe as dd
        names = [by, value] + ([] if time is None else [time])
        missing = [c for c in names if c not in frame]
        if missing:
            raise ValueError(f"the table has no column {missing[0]!r}")
        columns = [dd.from_dask_array(_as_series(frame[c]), columns=c) for c in names]
        return dd.concat(columns, axis=1)
    return frame


def _is_dask_frame(frame: Any) -> bool:
    return "dask.dataframe" in sys.modules and isinstance(
        frame, sys.modules["dask.dataframe"].DataFrame)


def _parts(frame: Any, by: str, value: str, time: Optional[str], partitions: Optional[int],
           ordered: bool, work: Callable[..., Any], *args: Any) -> List[Any]:
    """`work(part, by, value, time, *args)` on parts of the table that each
    hold whole series, as delayed values: a pandas frame's series are dealt
    out by id in sorted order; a dask frame indexed by the series id with
    known divisions is taken partition by partition, one whose rows are
    `ordered` by id is indexed by it without a shuffle (a series that
    straddles two partitions is moved into one), any other is indexed by it
    with a shuffle."""
    for column in [by, value] + ([] if time is None else [time]):
        names = list(frame.columns) + [frame.index.name]
        if column not in names:
            raise ValueError(f"the table has no column {column!r}")
    task = dask.delayed(work, pure=True)
    if _is_dask_frame(frame):
        if not (frame.index.name == by and frame.known_divisions):
            frame = frame.set_index(by, sorted=ordered)
        return [task(part, by, value, time, *args) for part in frame.to_delayed()]
    keys = frame[by].to_numpy() if by in frame.columns else frame.index.to_numpy()
    order = np.argsort(keys, kind="stable")  # each series' rows keep their order
    ids, starts = np.unique(keys[order], return_index=True)
    bounds = np.r_[starts, len(order)]
    count = partitions or max(1, min(len(ids), 64))
    out = []
    for group in np.array_split(np.arange(len(ids)), count):
        if len(group):
            rows = order[bounds[group[0]]:bounds[group[-1] + 1]]
            out.append(task(frame.iloc[rows], by, value, time, *args))
    return out


def fit_many(
    frame: Any,
    by: str,
    *,
    value: str,
    time: Optional[str] = None,
    lags: Union[Tuple[int, int], Sequence[int], str, None] = None,
    weights: str = "none",
    resamples: Optional[int] = None,
    seed: Optional[int] = None,
    max_lag: int = 1000,
    ordered: bool = False,
    partitions: Optional[int] = None,
    threads: Optional[int] = 1,
    progress: bool = False,
) -> Any:
    """A fit per series of a long-format table: the same numbers as a loop of
    ``lagsf.fit(lagsf.lag_sums(x), points=len(x), ...)`` over the series.

    Parameters
    ----------
    frame : pandas.DataFrame, dask.dataframe.DataFrame or mapping
        One row per value: the series id (column or index `by`), the value
        (`value`) and, optionally, its time (`time`), by which each series
        is ordered (without it, the table's own order). A dask frame read
        from CSV (dd.read_csv), Parquet (dd.read_parquet, where an engine is
        installed) or HDF5 (dd.read_hdf); a mapping of column names to
        one-dimensional arrays (Zarr, HDF5, numpy or dask arrays, all of one
        length) is made into one. A dask frame is taken partition by
        partition when it is indexed by `by` with known divisions (every
        series then lies in one partition), else indexed by `by` first (a
        shuffle; give `time` then, since a shuffle keeps no row order).
    by, value, time : str
        The columns.
    lags, weights, resamples, seed
        As for lagsf.fit, for every series.
    max_lag : int, optional
        The lags of each series' sums (default 1000, the table's).
    ordered : bool, optional
        The rows of a dask frame are in order of the series id already (a
        table written series after series, as Zarr or HDF5 columns usually
        are): it is indexed by the id without a shuffle, and each series is
        taken in the table's row order unless `time` is given.
    partitions : int, optional
        For a pandas frame, the tasks its series are dealt out to (default:
        64, or one a series when fewer).
    threads : int, optional
        Threads of each fit (default 1: one a task).
    progress : bool, optional
        Show dask's progress bar.

    Returns
    -------
    pandas.DataFrame
        One row per series, by id: series, points (N), slope, slope_low,
        slope_high, hurst, hurst_low, hurst_high (the 95 % intervals; NaN
        without one), r2, first_lag, last_lag, interval (how it was made),
        warnings (the fit's warnings' messages, joined by "; "), error (the
        message of a series lagfit cannot fit, its numbers NaN; else None).
    """
    import pandas as pd
    frame = _frame_of(frame, by, value, time)
    options: Dict[str, Any] = dict(max_lag=max_lag, lags=lags, weights=weights,
                                   resamples=resamples, seed=seed, threads=threads)
    # A request lagfit refuses whatever the series (an option out of range)
    # is refused at once, not once a series.
    lagsf.fit(lagsf.lag_sums(np.arange(64.0) ** 0.5, max_lag), points=64,
              **{k: v for k, v in options.items() if k not in ("max_lag", "lags")})
    parts = _parts(frame, by, value, time, partitions, ordered, _fit_part,
                   dict(fit=options, hook=_hook()))
    if not parts:
        return pd.DataFrame(columns=["series"] + _FIT_COLUMNS)
    results = _compute(parts, progress)
    table = pd.concat(results, ignore_index=True)
    return table.sort_values("series", kind="stable").reset_index(drop=True)


class EnsembleStructureFunctions(NamedTuple):
    """The pair-weighted mean structure functions of many series.

    Attributes
    ----------
    values : numpy.ndarray
        float64 (len(orders), max_lag): the sum over every series of the
        terms |x[j+k] - x[j]|**q over the sum of their pairs (NaN for a lag
        without a pair).
    pairs : numpy.ndarray
        int64 (max_lag,): the pairs of each lag over all series.
    low, high : numpy.ndarray
        The 95 % interval of each value from resampling whole series
        (percentiles of the resampled ensembles).
    series : int
        The number of series.
    """

    values: npt.NDArray[np.float64]
    pairs: npt.NDArray[np.int64]
    low: npt.NDArray[np.float64]
    high: npt.NDArray[np.float64]
    series: int

    @property
    def lags(self) -> npt.NDArray[np.int64]:
        """The lags 1 .. max_lag, the columns of `values`."""
        return np.arange(1, len(self.pairs) + 1, dtype=np.int64)


def _series_seed(seed: int, series_id: Any) -> np.random.Generator:
    """The generator of one series' resampling weights: from the seed and the
    series' id alone, so that no partitioning or cluster changes them."""
    if isinstance(series_id, (int, np.integer)):
        words = [int(series_id) & 0xFFFFFFFF, (int(series_id) >> 32) & 0xFFFFFFFF]
    else:
        words = [zlib.crc32(repr(series_id).encode("utf-8")), 0x5EED]
    return np.random.Generator(np.random.PCG64(np.random.SeedSequence([seed, *words])))


def _ensemble_part(part: Any, by: str, value: str, time: Optional[str],
                   request: Mapping[str, Any]) -> Tuple[Any, Any, Any, Any, int]:
    orders = request["orders"]
    max_lag = request["max_lag"]
    resamples = request["resamples"]
    totals = np.zeros((len(orders), max_lag))
    pairs = np.zeros(max_lag, dtype=np.int64)
    weighted = np.zeros((resamples, len(orders), max_lag))
    weighted_pairs = np.zeros((resamples, max_lag))
    count = 0
    for series_id, values in _series_of(part, by, value, time):
        x = np.asarray(values, dtype=np.float64)
        sums, lost, p = _core.structure_partials(x, len(x), orders, max_lag, request["signed"],
                                                 0, request["threads"])
        t = sums + lost
        totals += t
        pairs += p
        # Poisson(1) weights: each series is drawn a Poisson number of
        # times in each resample, independently of the others.
        w = _series_seed(request["seed"], series_id).poisson(1.0, resamples).astype(np.float64)
        weighted += w[:, None, None] * t[None, :, :]
        weighted_pairs += w[:, None] * p[None, :]
        count += 1
    return totals, pairs, weighted, weighted_pairs, count


def ensemble_structure_functions(
    frame: Any,
    by: str,
    *,
    value: str,
    orders: Union[Sequence[float], npt.NDArray[Any]],
    max_lag: int,
    time: Optional[str] = None,
    signed: bool = False,
    resamples: int = 200,
    seed: int = 1,
    ordered: bool = False,
    partitions: Optional[int] = None,
    threads: Optional[int] = 1,
    progress: bool = False,
) -> EnsembleStructureFunctions:
    """The pair-weighted mean structure functions over every series of a
    long-format table, with the per-lag pair counts and a 95 % interval from
    resampling whole series.

    For each order q and lag k the value is the sum over all series of
    |x[j+k] - x[j]|**q over their pairs (NaN a gap, as in
    lagsf.structure_functions) divided by the number of those pairs: every
    pair counts alike, so a long series weighs more than a short one. The
    interval comes from `resamples` resampled ensembles in which each series
    is taken a Poisson(1) number of times (the bootstrap of whole series
    that needs no count of them in advance), drawn from `seed` and the
    series' id alone: the same interval on any cluster and partitioning.

    Parameters
    ----------
    frame, by, value, time, ordered, partitions, progress
        As for fit_many.
    orders, max_lag, signed
        As for lagsf.structure_functions.
    resamples : int, optional
        Resampled ensembles, at least 19 (default 200).
    seed : int, optional
        The resampling's seed, 0 or more.
    threads : int, optional
        Threads of each series' structure functions (default 1).

    Returns
    -------
    EnsembleStructureFunctions
        values, pairs, low, high, series.
    """
    checked = _checked_request(orders, max_lag, signed, threads)
    if isinstance(resamples, bool) or not isinstance(resamples, (int, np.integer)) \
            or resamples < 19:
        raise ValueError(f"resamples must be a whole number of at least 19, not {resamples!r}")
    if isinstance(seed, bool) or not isinstance(seed, (int, np.integer)) or seed < 0:
        raise ValueError(f"seed must be a whole number of 0 or more, not {seed!r}")
    frame = _frame_of(frame, by, value, time)
    request = dict(orders=checked, max_lag=int(max_lag), signed=bool(signed),
                   resamples=int(resamples), seed=int(seed), threads=threads)
    parts = _parts(frame, by, value, time, partitions, ordered, _ensemble_part, request)
    rows, lags = len(checked), int(max_lag)
    totals = np.zeros((rows, lags))
    pairs = np.zeros(lags, dtype=np.int64)
    weighted = np.zeros((int(resamples), rows, lags))
    weighted_pairs = np.zeros((int(resamples), lags))
    count = 0
    for t, p, w, wp, c in (_compute(parts, progress) if parts else []):
        totals += t
        pairs += p
        weighted += w
        weighted_pairs += wp
        count += c
    with np.errstate(invalid="ignore", divide="ignore"):
        values = np.where(pairs > 0, totals / pairs, np.nan)
        resampled = np.where(weighted_pairs[:, None, :] > 0,
                             weighted / weighted_pairs[:, None, :], np.nan)
    low = np.full((rows, lags), np.nan)
    high = np.full((rows, lags), np.nan)
    if count > 0 and np.any(pairs > 0):
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            low = np.nanquantile(resampled, 0.025, axis=0)
            high = np.nanquantile(resampled, 0.975, axis=0)
    return EnsembleStructureFunctions(values, pairs, low, high, count)
