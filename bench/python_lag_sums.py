#!/usr/bin/env python3
"""Times lagsf.lag_sums against the numpy expression users write for it.

On one 50,000-point random walk, in the same process: lagsf.lag_sums(x) for
lags 1..1000, and np.sum((x[k:] - x[:-k])**2) for k = 1..1000 (on the float32
array and on a float64 copy). Prints the median wall time of each over several
interleaved runs, the ratio, and the processor time (all threads, which shows
the work when the machine is busy with other things); the bar is a wall-time
ratio of at least 10 against the float32 numpy loop. Exits with status 1 when
the ratio is below the bar.

Not a test: a benchmark, run by hand on an otherwise idle machine.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/python_lag_sums.py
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
             "(build/default/python)")

BAR = 10.0


def numpy_sums(x, max_lag):
    return np.array([np.sum((x[k:] - x[:-k]) ** 2) for k in range(1, max_lag + 1)])


def timed(function):
    """Wall and processor seconds (all threads of the process) of one call."""
    wall, cpu = time.perf_counter(), time.process_time()
    function()
    return time.perf_counter() - wall, time.process_time() - cpu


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

    runs = {"ours": [], "numpy32": [], "numpy64": []}
    for _ in range(args.runs):  # interleaved, so that a busy moment hits all alike
        runs["ours"].append(timed(lambda: lagsf.lag_sums(x, args.max_lag)))
        runs["numpy32"].append(timed(lambda: numpy_sums(x, args.max_lag)))
        runs["numpy64"].append(timed(lambda: numpy_sums(x64, args.max_lag)))
    wall = {name: statistics.median(t[0] for t in times) for name, times in runs.items()}
    cpu = {name: statistics.median(t[1] for t in times) for name, times in runs.items()}

    sums = lagsf.lag_sums(x, args.max_lag).astype(np.float64)
    exact = numpy_sums(x64, args.max_lag)
    spread = np.max(np.abs(sums - exact) / exact)

    print(f"N = {args.points}, lags 1..{args.max_lag}, kernel {lagsf.kernel()}, "
          f"medians of {args.runs} runs")
    print("                                  wall ms   ratio   processor ms (all threads)")
    for name, label in (("ours", "lagsf.lag_sums"), ("numpy32", "numpy loop on float32"),
                        ("numpy64", "numpy loop on float64")):
        print(f"  {label:28s} {wall[name] * 1e3:9.2f} {wall[name] / wall['ours']:7.1f}"
              f"   {cpu[name] * 1e3:9.2f}")
    print(f"  largest relative difference of the single-precision sums from the float64 loop: "
          f"{spread:.2e}")
    ratio = wall["numpy32"] / wall["ours"]
    print(f"wall-time ratio {ratio:.1f} {'>=' if ratio >= BAR else '<'} {BAR:.0f}")
    return 0 if ratio >= BAR else 1


if __name__ == "__main__":
    sys.exit(main())
