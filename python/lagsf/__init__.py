"""Structure functions of a time series, bit for bit as the lagsf program forms them.

For every lag k the sum S(k) of the squared differences of the values k apart
is formed in single precision, each term added in increasing order with the
program's roundings, so that the sums equal those behind the program's table to
the last bit. The work runs in C++ with SIMD and threads and releases the GIL.

Functions
---------
lag_sums(x, max_lag=1000, *, threads=None)
    The lag sums S(1), ..., S(max_lag) of a series.
structure_functions(x, orders, max_lag=1000, *, signed=False, threads=None)
    The structure functions S_q(k) of every order, in double precision, with
    NaN values as gaps, as a `StructureFunctions` (values, pairs).
table(sums)
    ln k and ln S(k) as the program's table holds them.
read_series(path)
    The values of a series file, read as the program reads them.
fit(sums=None, *, points=None, series=None, ...)
    The scaling exponent and its interval, as ``lagfit --json`` gives them,
    as a `FitResult`: of the lag sums, or of the series alone (``fit(series=x)``,
    as ``lagfit --csv`` forms the sums of a column); with ``orders=`` also the
    exponents of every order, the intermittency and the test of
    multifractality. lagfit's warnings and notes are issued as `LagsfWarning`.
plot(result, ax=None, *, kind='loglog', ref=())
    lagfit's figure of a result, drawn into matplotlib Axes.
kernel()
    The name of the kernel that forms the sums on this processor.

Classes
-------
StructureFunctions
    What `structure_functions` returns.
FitResult, Interval, FitWarning, Bend, ParametricBootstrap, BlockBootstrap,
OrderExponent, Intermittency, MultifractalTest, SignedOrder, ...
    What `fit` returns (lagsf._results, one class per struct of the C++
    result's schema).
LagsfWarning
    The category of the warnings `fit` issues.
"""

from ._api import (MAX_SERIES_LENGTH, LagsfWarning, StructureFunctions, __version__, fit, kernel,
                   lag_sums, plot, read_series, structure_functions, table)
from ._results import (Bend, BlockBootstrap, Crossover, CsvHeader, FitResult, FitWarning,
                       GlsEstimate, Intermittency, Interval, LineCheck, MultifractalTest,
                       OrderExponent, ParametricBootstrap, ScalingSearch, SignedOrder, TailCheck,
                       TestInversion)

__all__ = [
    "MAX_SERIES_LENGTH",
    "Bend",
    "BlockBootstrap",
    "CsvHeader",
    "FitResult",
    "FitWarning",
    "GlsEstimate",
    "Interval",
    "Crossover",
    "Intermittency",
    "LagsfWarning",
    "LineCheck",
    "MultifractalTest",
    "OrderExponent",
    "ScalingSearch",
    "SignedOrder",
    "StructureFunctions",
    "TailCheck",
    "TestInversion",
    "ParametricBootstrap",
    "fit",
    "kernel",
    "lag_sums",
    "plot",
    "read_series",
    "structure_functions",
    "table",
]
