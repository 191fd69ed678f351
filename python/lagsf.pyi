"""Structure functions of a time series, bit for bit as the lagsf program forms them."""

from typing import Final

import numpy as np
import numpy.typing as npt

__version__: Final[str]
MAX_SERIES_LENGTH: Final[int]

def lag_sums(x: npt.ArrayLike, max_lag: int = 1000) -> npt.NDArray[np.float32]:
    """The lag sums S(1), ..., S(max_lag) of a series, as a float32 array."""

def table(sums: npt.ArrayLike) -> tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]:
    """ln k and ln S(k) as the program's table holds them, up to the first zero sum."""

def kernel() -> str:
    """The name of the kernel that forms the sums: "avx512", "avx2" or "reference"."""
