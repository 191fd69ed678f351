#!/usr/bin/env python3
"""Times lagsf.structure_functions against the numpy loop users write for it.

On one random walk of N = 1,000,000 points (float64), in the same process:
lagsf.structure_functions(x, [1, 2, 3, 4, 5, 6], 1000), and the obvious numpy
loop over lags 1..1000 (d = np.abs(x[k:] - x[:-k]), then np.mean(d**q) for
each order). Prints the wall time of each (the median when --runs asks for
more than one interleaved run; one numpy loop takes tens of seconds), the
ratio, the processor time (all threads) and the largest relative difference
between the two results.

Not a test: a benchmark, run by hand on an otherwise idle machine.

    PYTHONPATH=build/default/python /usr/bin/python3 bench/python_structure_functions.py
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


def numpy_structure_functions(x, orders, max_lag):
    values = np.empty((len(orders), max_lag))
    for k in range(1, max_lag + 1):
        d = np.abs(x[k:] - x[:-k])
        for i, q in enumerate(orders):
            values[i, k - 1] = np.mean(d ** q)
    return values


def timed(function):
    """The result, and the wall and processor seconds (all threads) of one call."""
    wall, cpu = time.perf_counter(), time.process_time()
    result = function()
    return result, time.perf_counter() - wall, time.process_time() - cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=1_000_000)
    parser.add_argument("--max-lag", type=int, default=1000)
    parser.add_argument("--max-order", type=int, default=6)
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()

    x = np.cumsum(np.random.default_rng(2024).standard_normal(args.points))
    orders = list(range(1, args.max_order + 1))
    # Warm-up outside the timing: the module's import of numpy's parts, the pages of x.
    lagsf.structure_functions(x[:5000], orders, 10)
    numpy_structure_functions(x[:5000], orders, 10)

    runs = {"ours": [], "numpy": []}
    for _ in range(args.runs):  # interleaved, so that a busy moment hits both alike
        ours, *times = timed(lambda: lagsf.structure_functions(x, orders, args.max_lag))
        runs["ours"].append(times)
        theirs, *times = timed(lambda: numpy_structure_functions(x, orders, args.max_lag))
        runs["numpy"].append(times)
    wall = {name: statistics.median(t[0] for t in times) for name, times in runs.items()}
    cpu = {name: statistics.median(t[1] for t in times) for name, times in runs.items()}
    spread = np.max(np.abs(ours.values - theirs) / theirs)

    print(f"N = {args.points}, orders 1..{args.max_order}, lags 1..{args.max_lag}, "
          f"{'median of ' + str(args.runs) + ' runs' if args.runs > 1 else 'one run'}")
    print("                                  wall s    ratio   processor s (all threads)")
    for name, label in (("ours", "lagsf.structure_functions"), ("numpy", "numpy loop")):
        print(f"  {label:28s} {wall[name]:8.3f} {wall[name] / wall['ours']:8.1f}"
              f"   {cpu[name]:8.3f}")
    print(f"  largest relative difference between the two: {spread:.2e}")
    print(f"wall-time ratio {wall['numpy'] / wall['ours']:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
