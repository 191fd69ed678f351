#!/usr/bin/env python3
"""lagsf.dask.fit_many on one and on two workers, and a loop of lagsf.fit.

--series random walks of --length values each (default 10,000 of 10,000:
10**8 rows) are written once as the long-format columns id and v of a Zarr
group in --store, series after series (chunks of 10**6 rows). Then
fit_many(columns, "id", value="v", ordered=True, resamples=R) runs on a
LocalCluster of one single-threaded worker and on one of two, and a loop of
lagsf.fit(lagsf.lag_sums(x), points=len(x), resamples=R) over every series
(in two processes, each a plain loop over half the series) gives the
numbers to compare: every row must equal its fit. Prints each wall time,
the series a second and the ratio of the two throughputs. Run it under
`taskset -c A,B`.

Not a test: a benchmark, run by hand.

    PYTHONPATH=build/default/python taskset -c 10,11 /usr/bin/python3 \\
        bench/dask_fit_many.py --store /work/bench-data
"""

import argparse
import os
import pathlib
import sys
import time
from concurrent.futures import ProcessPoolExecutor

import numpy as np

try:
    import lagsf
    import lagsf.dask as ld
except ImportError as error:
    sys.exit(f"{error}: set PYTHONPATH to build/default/python and install python3-dask, "
             "python3-distributed, python3-pandas and python3-zarr")
import distributed
import zarr


def write_table(path, series, length):
    group = zarr.open_group(str(path), mode="w")
    ids = group.zeros("id", shape=(series * length,), chunks=(10**6,), dtype="i8")
    values = group.zeros("v", shape=(series * length,), chunks=(10**6,), dtype="f8")
    rng = np.random.default_rng(20270105)
    per_chunk = max(1, 10**6 // length)
    for first in range(0, series, per_chunk):
        count = min(per_chunk, series - first)
        steps = rng.standard_normal((count, length))
        start, end = first * length, (first + count) * length
        ids[start:end] = np.repeat(np.arange(first, first + count), length)
        values[start:end] = np.cumsum(steps, axis=1).ravel()


def loop_part(args):
    path, first, last, length, resamples = args
    values = zarr.open_group(str(path), mode="r")["v"]
    out = {}
    for i in range(first, last):
        x = values[i * length:(i + 1) * length]
        r = lagsf.fit(lagsf.lag_sums(x, threads=1), points=length, resamples=resamples,
                      threads=1)
        out[i] = (r.slope, r.hurst, tuple(r.hurst_ci), r.lags)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--series", type=int, default=10_000)
    parser.add_argument("--length", type=int, default=10_000)
    parser.add_argument("--resamples", type=int, default=19)
    parser.add_argument("--store", default=os.environ.get("TMPDIR", "/tmp"))
    parser.add_argument("--no-loop", action="store_true",
                        help="time the two clusters only, without the loop to compare with")
    args = parser.parse_args()
    path = pathlib.Path(args.store) / f"long-{args.series}x{args.length}.zarr"
    if not path.exists():
        write_table(path, args.series, args.length)
    group = zarr.open_group(str(path), mode="r")
    times = {}
    tables = {}
    for workers in (1, 2):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=":0",
                                      silence_logs=40) as c, distributed.Client(c):
            start = time.perf_counter()
            tables[workers] = ld.fit_many({"id": group["id"], "v": group["v"]}, "id",
                                          value="v", ordered=True, resamples=args.resamples)
            times[workers] = time.perf_counter() - start
        print(f"{workers} worker(s): {times[workers]:.1f} s, "
              f"{args.series / times[workers]:.1f} series a second", flush=True)
    if args.no_loop:
        print(f"throughput on two workers {times[1] / times[2]:.3f} times one worker")
        return
    start = time.perf_counter()
    half = args.series // 2
    with ProcessPoolExecutor(2) as pool:
        parts = pool.map(loop_part, [(path, 0, half, args.length, args.resamples),
                                     (path, half, args.series, args.length, args.resamples)])
        loop = {}
        for part in parts:
            loop.update(part)
    print(f"loop of lagsf.fit (two processes): {time.perf_counter() - start:.1f} s")
    same = True
    for workers, table in tables.items():
        for row in table.itertuples():
            want = loop[row.series]
            got = (row.slope, row.hurst, (row.hurst_low, row.hurst_high),
                   (row.first_lag, row.last_lag))
            same = same and got == want
    print(f"{args.series} series of {args.length} values, resamples {args.resamples}: "
          f"throughput on two workers {times[1] / times[2]:.3f} times one worker; "
          f"every row equal to the loop's fit: {same}")


if __name__ == "__main__":
    main()
