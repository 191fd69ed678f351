"""Structure functions of a time series, bit for bit as the lagsf program forms them."""

import os
from typing import Any, Final, Literal, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: Final[str]
MAX_SERIES_LENGTH: Final[int]

def lag_sums(x: npt.ArrayLike, max_lag: int = 1000) -> npt.NDArray[np.float32]:
    """The lag sums S(1), ..., S(max_lag) of a series, as a float32 array."""

def table(sums: npt.ArrayLike) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]:
    """ln k and ln S(k) as the program's table holds them, up to the first zero sum."""

def read_series(path: Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]) -> npt.NDArray[np.float32]:
    """The values of a series file, read as the program reads them, as a float32 array.

    Raises ValueError (attributes line, report, report_line) on a refused value,
    OSError (FileNotFoundError, PermissionError...) when the file cannot be opened
    or read, MemoryError when a line cannot be held.
    """

def fit(
    sums: npt.ArrayLike,
    *,
    points: Optional[int] = None,
    series: Optional[npt.ArrayLike] = None,
    lags: Union[Sequence[int], str, None] = None,
    weights: Literal["none", "log"] = "none",
    interval: Optional[Literal["parametric", "block"]] = None,
    resamples: Optional[int] = None,
    seed: Optional[int] = None,
    block: Optional[int] = None,
    name: str = "sums",
) -> dict[str, Any]:
    """The scaling exponent of a table of lag sums: what `lagfit --json` gives, as a dict."""

def kernel() -> str:
    """The name of the kernel that forms the sums: "avx512", "avx2" or "reference"."""
