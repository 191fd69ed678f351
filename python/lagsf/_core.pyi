# The compiled part of lagsf, as the package's __init__.py calls it. Not for
# direct use: its functions take every argument positionally, and read_series
# takes the path's bytes and returns its failure instead of raising it.
from typing import Any, Final, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

from ._results import FitResult

__version__: Final[str]
MAX_SERIES_LENGTH: Final[int]

def lag_sums(x: npt.ArrayLike, max_lag: int, threads: Optional[int]) -> npt.NDArray[np.float32]: ...
def structure_functions(
    x: npt.ArrayLike,
    orders: Union[Sequence[float], npt.NDArray[Any]],
    max_lag: int,
    signed: bool,
    threads: Optional[int],
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.int64]]: ...
def table(sums: npt.ArrayLike) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def read_series(
    path: bytes,
) -> tuple[Optional[npt.NDArray[np.float32]], Optional[tuple[int, str, int, int, bytes]]]: ...
def fit(
    sums: Optional[npt.ArrayLike],
    points: Optional[int],
    series: Optional[npt.ArrayLike],
    lags: Optional[tuple[int, int]],
    weights: str,
    interval: Optional[str],
    resamples: Optional[int],
    seed: Optional[int],
    block: Optional[int],
    orders: Optional[Union[Sequence[float], npt.NDArray[Any]]],
    ess: bool,
    signed: bool,
    integral_scale: Optional[int],
    name: str,
    threads: Optional[int],
    profile: bool,
) -> FitResult: ...
def result_schema() -> list[dict[str, Any]]: ...
def block_lag_sums(
    x: npt.ArrayLike, pair_starts: int, sums: npt.ArrayLike, offset: int, threads: Optional[int]
) -> npt.NDArray[np.float32]: ...
def structure_partials(
    x: npt.ArrayLike,
    pair_starts: int,
    orders: Union[Sequence[float], npt.NDArray[Any]],
    max_lag: int,
    signed: bool,
    offset: int,
    threads: Optional[int],
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.int64]]: ...
def kernel() -> str: ...
