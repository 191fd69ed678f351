#!/usr/bin/env python3
"""lagsf.dask.structure_functions on a LocalCluster against the in-memory call.

long:  a random walk of --n values (default 10**8, 800 MB of float64) is
       written once to a Zarr array (uncompressed, chunks of 2**22 values) in
       --store; then, in turn (--runs rounds), the in-memory call
       lagsf.structure_functions(x, orders 1..6, 1000, threads=2) on the
       array read into memory, and lagsf.dask.structure_functions of the
       Zarr array on a LocalCluster of two single-threaded worker
       processes. Prints each wall time, the median ratio and the largest
       relative difference of the two results. Run it under
       `taskset -c A,B`: the workers inherit the two cores.
huge:  --n values (default 10**9, 8 GB) drawn chunk by chunk, each chunk of
       2**22 a random walk from its own seed, never stored, orders 1..6 and
       lags 1..1000, on two workers each
       with a memory limit of --memory-limit (default 1.5 GB); prints the
       wall time and each worker's peak resident memory.

Not a test: a benchmark, run by hand.

    PYTHONPATH=build/default/python taskset -c 10,11 /usr/bin/python3 \\
        bench/dask_structure_functions.py long --store /work/bench-data
    PYTHONPATH=build/default/python taskset -c 10,11 /usr/bin/python3 \\
        bench/dask_structure_functions.py huge
"""

import argparse
import os
import pathlib
import statistics
import sys
import time

import numpy as np

try:
    import lagsf
    import lagsf.dask as ld
except ImportError as error:
    sys.exit(f"{error}: set PYTHONPATH to build/default/python and install python3-dask, "
             "python3-distributed and python3-zarr")
import dask.array as da
import distributed

ORDERS = [1, 2, 3, 4, 5, 6]
LAGS = 1000


def peak_memory():
    import resource
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def cluster(**options):
    return distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                    host="127.0.0.1", dashboard_address=":0", silence_logs=40,
                                    **options)


def long_run(args):
    import zarr
    path = pathlib.Path(args.store) / f"walk-{args.n}.zarr"
    if not path.exists():
        z = zarr.open_array(str(path), mode="w", shape=(args.n,), chunks=(1 << 22,),
                            dtype="f8", compressor=None)
        rng = np.random.default_rng(20270104)
        last = 0.0
        for start in range(0, args.n, 1 << 22):
            step = rng.standard_normal(min(1 << 22, args.n - start))
            walk = last + np.cumsum(step)
            z[start:start + len(walk)] = walk
            last = walk[-1]
    x = zarr.open_array(str(path), mode="r")[:]
    memory_times, dask_times = [], []
    with cluster() as c, distributed.Client(c):
        for _ in range(args.runs):
            start = time.perf_counter()
            memory = lagsf.structure_functions(x, ORDERS, LAGS, threads=2)
            memory_times.append(time.perf_counter() - start)
            start = time.perf_counter()
            chunked = ld.structure_functions(da.from_zarr(str(path)), ORDERS, LAGS)
            dask_times.append(time.perf_counter() - start)
            print(f"in memory {memory_times[-1]:.2f} s, on the cluster {dask_times[-1]:.2f} s",
                  flush=True)
    difference = np.max(np.abs(chunked.values - memory.values) / np.abs(memory.values))
    print(f"N = {args.n}, orders 1..6, lags 1..{LAGS}, {args.runs} rounds")
    print(f"in memory (2 threads): median {statistics.median(memory_times):.2f} s")
    print(f"LocalCluster (2 workers x 1 thread, from Zarr): median "
          f"{statistics.median(dask_times):.2f} s")
    print(f"ratio {statistics.median(dask_times) / statistics.median(memory_times):.3f}; "
          f"pairs equal: {np.array_equal(chunked.pairs, memory.pairs)}; "
          f"largest relative difference {difference:.3g}")


def chunk_walk(block_info=None):
    """Chunk i of the drawn series: a random walk from its own seed (the
    chunks meet with a jump, of no matter to the timing)."""
    info = block_info[None]
    (start, end), = info["array-location"]
    rng = np.random.default_rng([20270104, info["chunk-location"][0]])
    return np.cumsum(rng.standard_normal(end - start))


def huge_run(args):
    chunk = 1 << 22
    sizes = [chunk] * (args.n // chunk) + ([args.n % chunk] if args.n % chunk else [])
    # dask's own cumsum of a random array held gigabytes on the client here.
    walk = da.map_blocks(chunk_walk, chunks=(tuple(sizes),), dtype=np.float64,
                         meta=np.array((), dtype=np.float64))
    with cluster(memory_limit=args.memory_limit) as c, distributed.Client(c) as client:
        start = time.perf_counter()
        result = ld.structure_functions(walk, ORDERS, LAGS)
        elapsed = time.perf_counter() - start
        peaks = client.run(peak_memory)
    print(f"N = {args.n} (drawn chunk by chunk, {chunk} values a chunk), orders 1..6, "
          f"lags 1..{LAGS}: {elapsed:.1f} s; S_1(1) = {result.values[0, 0]:.6f}, "
          f"pairs(1) = {result.pairs[0]}")
    for worker, peak in peaks.items():
        print(f"  worker {worker}: peak resident memory {peak / 2**20:.0f} MiB "
              f"(limit {args.memory_limit})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="kind", required=True)
    long_parser = sub.add_parser("long")
    long_parser.add_argument("--n", type=int, default=10**8)
    long_parser.add_argument("--store", default=os.environ.get("TMPDIR", "/tmp"))
    long_parser.add_argument("--runs", type=int, default=3)
    huge_parser = sub.add_parser("huge")
    huge_parser.add_argument("--n", type=int, default=10**9)
    huge_parser.add_argument("--memory-limit", default="1.5GB")
    args = parser.parse_args()
    long_run(args) if args.kind == "long" else huge_run(args)


if __name__ == "__main__":
    main()
