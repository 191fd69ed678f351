"""lagsf.dask on real clusters: a LocalCluster of two worker processes and a
scheduler with two workers started from the command line, as a user starts
them. The chunked structure functions against the in-memory call (a chunk
boundary inside a gap, chunks shorter than the halo, blocks shorter than the
halo), the same bits for every chunking, the program's lag sums bit for bit,
the fit, fit_many against a loop of lagsf.fit, the ensemble against a direct
sum, a worker killed while its block runs, a cancelled call; and the package
without dask."""

import functools
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time
import uuid

import numpy as np
import pytest

import lagsf

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
import dask.array as da  # noqa: E402
import dask.dataframe as dd  # noqa: E402
import pandas as pd  # noqa: E402

import lagsf.dask as ld  # noqa: E402
from dask_holds import Hold  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent


def random_walk(n, seed):
    return np.cumsum(np.random.default_rng(seed).standard_normal(n))


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return a.dtype == b.dtype and a.shape == b.shape and a.tobytes() == b.tobytes()


def close(a, b, tolerance=1e-12):
    a, b = np.asarray(a), np.asarray(b)
    assert np.array_equal(np.isnan(a), np.isnan(b))
    finite = ~np.isnan(b)
    assert np.all(np.abs(a[finite] - b[finite]) <= tolerance * np.abs(b[finite]))


# ------------------------------------------------------------------ the clusters


@pytest.fixture(autouse=True)
def no_hook():
    yield
    ld._block_hook = None


def worker_environment():
    # Workers import lagsf and the hold hook by name.
    paths = [str(pathlib.Path(lagsf.__file__).parent.parent), str(HERE)]
    old = os.environ.get("PYTHONPATH")
    return os.pathsep.join(paths + ([old] if old else []))


@pytest.fixture(scope="module")
def local_cluster():
    old = os.environ.get("PYTHONPATH")
    os.environ["PYTHONPATH"] = worker_environment()
    try:
        cluster = distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
            dashboard_address=":0", silence_logs=40)
    finally:
        if old is None:
            del os.environ["PYTHONPATH"]
        else:
            os.environ["PYTHONPATH"] = old
    yield cluster.scheduler_address
    cluster.close()


@pytest.fixture(scope="module")
def command_line_cluster(tmp_path_factory):
    folder = tmp_path_factory.mktemp("cluster")
    address_file = folder / "scheduler.json"
    env = dict(os.environ, PYTHONPATH=worker_environment())
    started = []
    logs = []

    def start(*arguments):
        log = open(folder / f"{len(started)}.log", "wb")
        logs.append(log)
        started.append(subprocess.Popen(["dask", *arguments], env=env, stdout=log, stderr=log,
                                        stdin=subprocess.DEVNULL))

    try:
        start("scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
              "--scheduler-file", str(address_file))
        for name in ("one", "two"):
            start("worker", "--scheduler-file", str(address_file), "--nthreads", "1",
                  "--host", "127.0.0.1", "--no-dashboard", "--name", name)
        deadline = time.monotonic() + 60
        while not address_file.exists():
            assert time.monotonic() < deadline, "the scheduler wrote no address"
            assert started[0].poll() is None, (folder / "0.log").read_text()
            time.sleep(0.05)
        with distributed.Client(scheduler_file=str(address_file), timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            address = client.scheduler.address
        yield address
    finally:
        for process in reversed(started):
            process.terminate()
        for process in reversed(started):
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for log in logs:
            log.close()


@pytest.fixture(params=["local_cluster", "command_line_cluster"])
def client(request):
    address = request.getfixturevalue(request.param)
    with distributed.Client(address, timeout=60) as client:
        client.wait_for_workers(2, timeout=60)
        yield client


# ------------------------------------------------------------------ one long series

N = 100_000
BLOCK = 2 * 4096  # 13 blocks: a tree of two levels
ORDERS = [1, 2, 3, 0.5, 6]


def series_with_gap():
    x = random_walk(N, 11)
    # A gap across the chunk boundary at 30,250 (chunks of 30,250) and the
    # block boundary at 32,768 (blocks of 8,192).
    x[30_000:32_800] = np.nan
    x[99_990] = np.nan
    return x


# chunks: one boundary inside the gap; chunks shorter than the halo (max_lag);
# one chunk; blocks shorter than the halo (block 4096, max_lag 5000).
CHUNK_CASES = [
    pytest.param(30_250, 400, BLOCK, id="boundary-in-gap"),
    pytest.param(250, 400, BLOCK, id="chunks-shorter-than-halo"),
    pytest.param(N, 400, BLOCK, id="one-chunk"),
    pytest.param(7_001, 5_000, 4096, id="halo-over-several-blocks"),
]


@pytest.mark.parametrize("chunks, max_lag, block", CHUNK_CASES)
def test_structure_functions_on_a_cluster_are_the_in_memory_ones(client, chunks, max_lag, block):
    x = series_with_gap()
    memory = lagsf.structure_functions(x, ORDERS, max_lag)
    got = ld.structure_functions(da.from_array(x, chunks=chunks), ORDERS, max_lag, block=block)
    assert isinstance(got, lagsf.StructureFunctions)
    assert same_bits(got.pairs, memory.pairs)
    close(got.values, memory.values)
    # The bits depend on the block alone: another chunking, the local
    # scheduler, and a second run give them again.
    again = ld.structure_functions(da.from_array(x, chunks=9_999), ORDERS, max_lag, block=block)
    assert same_bits(got.values, again.values)
    with dask.config.set(scheduler="threads"), _no_client():
        local = ld.structure_functions(da.from_array(x, chunks=chunks), ORDERS, max_lag,
                                       block=block)
    assert same_bits(got.values, local.values)


class _no_client:
    # Without a current client lagsf.dask uses dask's own scheduler.
    def __enter__(self):
        self.saved = ld._client
        ld._client = lambda: None

    def __exit__(self, *exc):
        ld._client = self.saved


def test_signed_structure_functions_and_a_series_shorter_than_the_lags():
    x = random_walk(20_000, 3)
    x[4096 * 2 - 3: 4096 * 2 + 3] = np.nan
    d = da.from_array(x, chunks=3_333)
    memory = lagsf.structure_functions(x, [1, 3, 4], 300, signed=True)
    close(ld.structure_functions(d, [1, 3, 4], 300, signed=True, block=4096).values,
          memory.values)
    short = np.array([0.0, 1.0, 3.0, np.nan, 4.0])
    got = ld.structure_functions(da.from_array(short, chunks=2), [1, 2], 8, block=4096)
    want = lagsf.structure_functions(short, [1, 2], 8)
    assert same_bits(got.pairs, want.pairs) and same_bits(got.values, want.values)
    empty = ld.structure_functions(da.zeros(0, chunks=1), [2], 3)
    assert np.all(np.isnan(empty.values)) and not empty.pairs.any()


@pytest.mark.parametrize("chunks, max_lag, block", [
    pytest.param(33_333, 1000, 4 * 4096, id="chunks-across-blocks"),
    pytest.param(300, 1000, 4096, id="chunks-shorter-than-halo"),
    pytest.param(5_000, 60_000, 4096, id="lags-past-the-series"),
])
def test_program_lag_sums_are_the_in_memory_bits(client, chunks, max_lag, block):
    y = random_walk(50_000, 5).astype(np.float32)
    got = ld.lag_sums(da.from_array(y, chunks=chunks), max_lag, block=block)
    assert same_bits(got, lagsf.lag_sums(y, max_lag))


@pytest.mark.parametrize("call, bad, message", [
    (lambda x: ld.structure_functions(x, [2], 10, block=4096), np.inf,
     r"x\[12345\] is infinite; only NaN marks a gap"),
    (lambda x: ld.lag_sums(x, 10, block=4096), np.nan,
     r"x\[12345\] is not a finite number in single precision"),
])
def test_a_bad_value_is_named_by_its_index_in_the_whole_series(call, bad, message):
    x = random_walk(20_000, 1)
    x[12_345] = bad
    with pytest.raises(ValueError, match=message):
        call(da.from_array(x, chunks=1_000))


@pytest.mark.parametrize("call, error, message", [
    (lambda x: ld.structure_functions(x, [2], 10, block=5000), ValueError,
     "block must be a positive multiple of 4096, not 5000"),
    (lambda x: ld.structure_functions(x, [-1], 10), ValueError,
     r"orders\[0\] must be a positive finite number, not -1"),
    (lambda x: ld.structure_functions(x, [2], 0), ValueError, "max_lag must be at least 1"),
    (lambda x: ld.lag_sums(x, 10, threads=0), ValueError, "threads must be from 1"),
    (lambda x: ld.structure_functions(x.reshape(10, 10), [2], 3), ValueError,
     "one-dimensional"),
    (lambda x: ld.structure_functions(x.astype(complex), [2], 3), TypeError, "real numbers"),
])
def test_requests_are_refused_as_in_memory(call, error, message):
    with pytest.raises(error, match=message):
        call(da.arange(100.0, chunks=30))


# ------------------------------------------------------------------ fit


@pytest.mark.parametrize("lags", [None, "auto"])
def test_fit_of_the_program_sums_is_the_in_memory_fit(client, lags):
    # The fit runs as a task on a worker, its simulations drawn from the seed.
    y = random_walk(40_000, 8).astype(np.float32)
    got = ld.fit(da.from_array(y, chunks=7_000), program_sums=True, block=4096, resamples=40,
                 seed=3, lags=lags)
    want = lagsf.fit(lagsf.lag_sums(y), points=len(y), resamples=40, seed=3, lags=lags)
    assert got.to_dict() == want.to_dict()


def test_fit_of_double_sums_reads_each_lags_sum_or_mean_square():
    x = random_walk(30_000, 9)
    x[10_000:10_050] = np.nan
    n = len(x)
    # Each lag's sum in double precision by numpy, over the pairs left; with
    # gaps the mean square times N - k.
    sums = np.zeros(1000)
    for k in range(1, 1001):
        d = x[k:] - x[:-k]
        d = d[~np.isnan(d)]
        sums[k - 1] = np.sum(d * d) / len(d) * (n - k)
    got = ld.fit(da.from_array(x, chunks=4_321), block=4096, resamples=30, name="x")
    want = lagsf.fit(sums.astype(np.float32), points=n, resamples=30, name="x")
    assert got.hurst == pytest.approx(want.hurst, abs=1e-6)
    assert got.points == n and got.lags == want.lags


# ------------------------------------------------------------------ many series


def long_table(counts, seed=4):
    rng = np.random.default_rng(seed)
    rows, series = [], {}
    for i, n in enumerate(counts):
        v = np.cumsum(rng.standard_normal(n))
        series[100 + i] = v
        rows.append(pd.DataFrame({"id": 100 + i, "t": np.arange(n)[::-1] * 0.5, "v": v[::-1]}))
    frame = pd.concat(rows).sample(frac=1, random_state=seed).reset_index(drop=True)
    return frame, series


def loop_of_fits(series, **options):
    rows = {}
    for key, v in series.items():
        try:
            rows[key] = lagsf.fit(lagsf.lag_sums(v), points=len(v), **options)
        except ValueError as error:
            rows[key] = error
    return rows


def assert_rows_are_the_loop(table, loop):
    assert list(table["series"]) == sorted(loop)
    for _, row in table.iterrows():
        want = loop[row["series"]]
        if isinstance(want, ValueError):
            assert row["error"] == str(want) and np.isnan(row["hurst"])
            continue
        assert row["error"] is None
        assert row["points"] == want.points
        assert row["slope"] == want.slope and row["hurst"] == want.hurst
        assert (row["hurst_low"], row["hurst_high"]) == tuple(want.hurst_ci)
        assert (row["slope_low"], row["slope_high"]) == tuple(want.slope_ci)
        assert (row["first_lag"], row["last_lag"]) == want.lags
        assert row["interval"] == want.interval
        assert row["warnings"] == "; ".join(w.message for w in want.warnings)


COUNTS = [400, 523, 3, 700, 611, 450, 388, 900]  # the third too short to fit


def test_fit_many_on_a_cluster_is_a_loop_of_fits(client, tmp_path):
    frame, series = long_table(COUNTS)
    loop = loop_of_fits(series, resamples=30, seed=2)
    csv = tmp_path / "long.csv"
    frame.to_csv(csv, index=False)
    from_csv = dd.read_csv(csv, blocksize=20_000)  # not indexed: shuffled by id
    assert from_csv.npartitions > 1
    assert_rows_are_the_loop(ld.fit_many(from_csv, "id", value="v", time="t", resamples=30,
                                         seed=2), loop)
    indexed = dd.from_pandas(frame.set_index("id").sort_index(), npartitions=3)
    assert_rows_are_the_loop(ld.fit_many(indexed, "id", value="v", time="t", resamples=30,
                                         seed=2), loop)


def test_fit_many_of_pandas_zarr_and_hdf5_columns(tmp_path):
    zarr = pytest.importorskip("zarr")
    h5py = pytest.importorskip("h5py")
    frame, series = long_table(COUNTS[:5], seed=6)
    loop = loop_of_fits(series, resamples=25)
    assert_rows_are_the_loop(ld.fit_many(frame, "id", value="v", time="t", resamples=25,
                                         partitions=2), loop)
    group = zarr.open_group(str(tmp_path / "long.zarr"), mode="w")
    for column in ("id", "t", "v"):
        group.array(column, frame[column].to_numpy(), chunks=500)
    assert_rows_are_the_loop(ld.fit_many({c: group[c] for c in ("id", "t", "v")}, "id",
                                         value="v", time="t", resamples=25), loop)
    with h5py.File(tmp_path / "long.h5", "w") as f:
        for column in ("id", "t", "v"):
            f.create_dataset(column, data=frame[column].to_numpy(), chunks=(500,))
    with h5py.File(tmp_path / "long.h5", "r") as f:
        table = ld.fit_many({c: da.from_array(f[c], chunks=700) for c in ("id", "t", "v")}, "id",
                            value="v", time="t", resamples=25)
    assert_rows_are_the_loop(table, loop)
    # Written series after series, in time order, chunks across series:
    # indexed without a shuffle, each series in its rows' order.
    ordered = frame.sort_values(["id", "t"])
    group = zarr.open_group(str(tmp_path / "ordered.zarr"), mode="w")
    for column in ("id", "v"):
        group.array(column, ordered[column].to_numpy(), chunks=333)
    assert_rows_are_the_loop(ld.fit_many({c: group[c] for c in ("id", "v")}, "id", value="v",
                                         ordered=True, resamples=25), loop)
    with pytest.raises(ValueError, match="no column 'value'"):
        ld.fit_many(frame, "id", value="value")
    with pytest.raises(ValueError, match="resamples"):
        ld.fit_many(frame, "id", value="v", resamples=3)


def direct_ensemble(series, orders, max_lag):
    totals = np.zeros((len(orders), max_lag))
    pairs = np.zeros(max_lag)
    for x in series:
        for k in range(1, max_lag + 1):
            if k >= len(x):
                continue
            d = x[k:] - x[:-k]
            d = d[~np.isnan(d)]
            pairs[k - 1] += len(d)
            for i, q in enumerate(orders):
                totals[i, k - 1] += np.sum(np.abs(d) ** q)
    return totals / pairs, pairs


def test_ensemble_is_the_pair_weighted_mean_with_an_interval_from_whole_series(client):
    frame, series = long_table([300, 40, 500, 250, 120, 800], seed=7)
    frame.loc[frame.index[::37], "v"] = np.nan
    ordered = {k: frame[frame.id == k].sort_values("t")["v"].to_numpy() for k in series}
    values, pairs = direct_ensemble(ordered.values(), [1, 2, 2.5], 60)
    indexed = dd.from_pandas(frame.set_index("id").sort_index(), npartitions=3)
    got = ld.ensemble_structure_functions(indexed, "id", value="v", time="t",
                                          orders=[1, 2, 2.5], max_lag=60, resamples=60, seed=5)
    assert got.series == 6
    assert np.array_equal(got.pairs, pairs)
    close(got.values, values, 1e-12)
    assert np.all(got.low < got.values) and np.all(got.values < got.high)
    # The resampling depends on the seed and the ids alone.
    again = ld.ensemble_structure_functions(frame, "id", value="v", time="t",
                                            orders=[1, 2, 2.5], max_lag=60, resamples=60,
                                            seed=5, partitions=4)
    close(again.low, got.low, 1e-12)
    close(again.high, got.high, 1e-12)
    with pytest.raises(ValueError, match="at least 19"):
        ld.ensemble_structure_functions(frame, "id", value="v", orders=[2], max_lag=5,
                                        resamples=5)


# ------------------------------------------------------------------ failures and progress


def test_a_worker_killed_while_its_block_runs_gives_the_right_sums_or_an_error(client):
    x = series_with_gap()
    want = lagsf.structure_functions(x, ORDERS, 400)
    hold = Hold(f"kill-{uuid.uuid4().hex}")
    ld._block_hook = hold
    outcome = {}

    def run():
        try:
            outcome["result"] = ld.structure_functions(da.from_array(x, chunks=20_000), ORDERS,
                                                       400, block=BLOCK)
        except Exception as error:  # noqa: BLE001 - any error is an acceptable outcome
            outcome["error"] = error

    caller = threading.Thread(target=run)
    caller.start()
    where = hold.wait_started()
    pid = client.run(os.getpid, workers=[where])[where]
    os.kill(pid, signal.SIGKILL)
    deadline = time.monotonic() + 60
    while where in client.scheduler_info()["workers"]:
        assert time.monotonic() < deadline, "the scheduler never saw the worker go"
        time.sleep(0.05)
    hold.release()
    caller.join(120)
    assert not caller.is_alive()
    if "result" in outcome:
        assert same_bits(outcome["result"].pairs, want.pairs)
        close(outcome["result"].values, want.values)
    else:
        assert isinstance(outcome["error"], Exception)
    client.wait_for_workers(2, timeout=60)  # the nanny starts another


def test_ctrl_c_cancels_the_calls_futures(client):
    x = series_with_gap()
    hold = Hold(f"cancel-{uuid.uuid4().hex}")
    ld._block_hook = hold
    main = threading.main_thread().ident

    def interrupt():
        hold.wait_started()
        signal.pthread_kill(main, signal.SIGINT)

    interrupter = threading.Thread(target=interrupt)
    interrupter.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            ld.structure_functions(da.from_array(x, chunks=20_000), ORDERS, 400, block=BLOCK)
    finally:
        interrupter.join()

    def lagsf_tasks(dask_scheduler):
        return [str(key) for key in dask_scheduler.tasks if "lagsf-" in str(key)]

    deadline = time.monotonic() + 30
    while client.run_on_scheduler(lagsf_tasks):
        assert time.monotonic() < deadline, client.run_on_scheduler(lagsf_tasks)
        time.sleep(0.05)
    hold.release()


def test_progress_is_dasks_bar(capsys):
    x = da.from_array(random_walk(20_000, 2), chunks=5_000)
    with _no_client():
        ld.structure_functions(x, [2], 50, block=4096, progress=True)
    shown = capsys.readouterr().out
    assert "Completed" in shown and "100%" in shown


# ------------------------------------------------------------------ without dask


def test_the_package_imports_and_runs_without_dask():
    # dask hidden: an import of it fails as where it is not installed.
    script = (
        "import sys\n"
        "for name in ('dask', 'distributed', 'pandas', 'zarr', 'h5py'):\n"
        "    sys.modules[name] = None\n"
        "import numpy as np, lagsf\n"
        "x = np.cumsum(np.random.default_rng(1).standard_normal(3000))\n"
        "r = lagsf.fit(lagsf.lag_sums(x), points=len(x), resamples=20)\n"
        "s = lagsf.structure_functions(x, [1, 2], 10)\n"
        "print(round(r.hurst, 3), int(s.pairs[0]))\n"
        "try:\n"
        "    import lagsf.dask\n"
        "except ImportError as error:\n"
        "    print('no dask:', error)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=dict(os.environ), timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].split()[1] == "2999"
    assert lines[1].startswith("no dask:")
    plain = subprocess.run([sys.executable, "-c", "import sys, lagsf; print('dask' in sys.modules)"],
                           capture_output=True, text=True, check=True)
    assert plain.stdout.strip() == "False"


def test_the_readme_example_runs_on_a_smaller_walk(tmp_path):
    # The README's "More than one machine" example as written, with 10^5
    # values in place of 10^8.
    readme = (HERE.parents[1] / "README.md").read_text()
    section = readme[readme.index("## More than one machine"):]
    example = section.split("```python\n", 1)[1].split("```", 1)[0]
    assert "n=10**8" in example
    script = tmp_path / "example.py"
    script.write_text(example.replace("n=10**8", "n=10**5"))
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True,
                          text=True, timeout=240,
                          env=dict(os.environ, PYTHONPATH=worker_environment()))
    assert done.returncode == 0, done.stderr
    assert "Interval(low=0." in done.stdout
