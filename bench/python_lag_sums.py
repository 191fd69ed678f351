#!/usr/bin/env python3
"""Times lagsf.lag_sums against the numpy expression users write for it.

On one 50,000-point random walk, in the same process: lagsf.lag_sums(x) for
lags 1..1000, and np.sum((x[k:] - x[:-k])**2) for k = 1..1000 (on the float32
array and on a float64 copy). Prints the median time of each over several
interleaved runs and the ratio; the bar is a ratio of at least 10 against the
float32 numpy loop. Exits with status 1 when the ratio is below the bar.

Not a test: a benchmark, run by hand on an otherwise idle machine.

    PYTHONPATH=build/default/python/module /usr/bin/python3 bench/python_lag_sums.py
"""

import argparse
import statistics
import sys
import time

import numpy as np

try:
    import lagsf
except ImportError:
    sys.exit("lagsf not found: set PYTHONPATH to the folder of the built module "
             "(build/default/python/module)")

BAR = 10.0


def numpy_sums(x, max_lag):
    return np.array([np.sum((x[k:] - x[:-k]) ** 2) for k in range(1, max_lag + 1)])


def median_seconds(runs, function):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=50000)
    parser.add_argument("--max-lag", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()

    x = np.cumsum(np.random.default_rng(2024).standard_normal(args.points)).astype(np.float32)
    x64 = x.astype(np.float64)
    lagsf.lag_sums(x, args.max_lag)  # the kernel's start-up check, outside the timing
    numpy_sums(x[:2000], 10)

    ours = []
    theirs32 = []
    theirs64 = []
    for _ in range(args.runs):  # interleaved, so that a busy moment hits all alike
        ours.append(median_seconds(1, lambda: lagsf.lag_sums(x, args.max_lag)))
        theirs32.append(median_seconds(1, lambda: numpy_sums(x, args.max_lag)))
        theirs64.append(median_seconds(1, lambda: numpy_sums(x64, args.max_lag)))
    t_ours = statistics.median(ours)
    t_32 = statistics.median(theirs32)
    t_64 = statistics.median(theirs64)

    sums = lagsf.lag_sums(x, args.max_lag).astype(np.float64)
    exact = numpy_sums(x64, args.max_lag)
    spread = np.max(np.abs(sums - exact) / exact)

    print(f"N = {args.points}, lags 1..{args.max_lag}, kernel {lagsf.kernel()}, "
          f"medians of {args.runs} runs")
    print(f"  lagsf.lag_sums                 {t_ours * 1e3:9.2f} ms")
    print(f"  numpy loop on float32          {t_32 * 1e3:9.2f} ms   ratio {t_32 / t_ours:6.1f}")
    print(f"  numpy loop on float64          {t_64 * 1e3:9.2f} ms   ratio {t_64 / t_ours:6.1f}")
    print(f"  largest relative difference of the single-precision sums from the float64 loop: "
          f"{spread:.2e}")
    ratio = t_32 / t_ours
    print(f"ratio {ratio:.1f} {'>=' if ratio >= BAR else '<'} {BAR:.0f}")
    return 0 if ratio >= BAR else 1


if __name__ == "__main__":
    sys.exit(main())
