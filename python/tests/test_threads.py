"""The threads of lag_sums, structure_functions and fit: under a mask of two
processors (as `taskset -c` sets one) each call starts at most two threads,
the keyword threads= lowers that, and the results keep their bits.

The threads are counted by the library's record of the most that ran at once
(LAGSF_TEST_THREAD_RECORD), in a child Python whose mask the test sets
before lagsf is imported. lag_sums and structure_functions of a long series
run their work on a thread of their own while the caller watches for Ctrl-C
(not counted); the record counts the threads that work starts besides it.
"""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

import lagsf

HAS_FIT = hasattr(lagsf._core, "fit")

# Each call in a child of its own, so that its record holds that call alone.
SCRIPT = """
import json, os, sys
os.sched_setaffinity(0, json.loads(sys.argv[1]))
import numpy as np, lagsf
threads = json.loads(sys.argv[2])
x = np.cumsum(np.random.default_rng(3).standard_normal(20000)).astype(np.float32)
call = sys.argv[3]
if call == "lag_sums":
    out = lagsf.lag_sums(x, threads=threads).view(np.uint32).tolist()
elif call == "structure_functions":
    y = x.astype(np.float64)
    y[::997] = np.nan
    values, pairs = lagsf.structure_functions(y, [1, 2, 3], 1000, threads=threads)
    out = [values.view(np.uint64).tolist(), pairs.tolist()]
else:
    out = lagsf.fit(lagsf.lag_sums(x[:16384], threads=1), series=x[:16384], orders=[1, 2],
                    resamples=20, threads=threads).to_dict()
print(json.dumps(out))
"""


def run(call, processors, threads, tmp_path):
    record = tmp_path / "threads"
    if record.exists():
        record.unlink()
    env = dict(os.environ, LAGSF_TEST_THREAD_RECORD=str(record))
    done = subprocess.run([sys.executable, "-c", SCRIPT, json.dumps(processors),
                           json.dumps(threads), call], capture_output=True, text=True,
                          env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    most = int(record.read_text()) if record.exists() else 0
    return most, json.loads(done.stdout)


CALLS = ["lag_sums", "structure_functions",
         pytest.param("fit", marks=pytest.mark.skipif(not HAS_FIT, reason="built without lagfit"))]


@pytest.mark.parametrize("call", CALLS)
def test_two_cores_start_one_thread_besides_the_caller_and_threads_lower_it(call, tmp_path):
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < 2:
        pytest.skip("fewer than two processors")
    one, two = allowed[:1], allowed[:2]
    alone_most, alone = run(call, one, None, tmp_path)
    assert alone_most == 0
    for processors, threads, most in [(two, None, 1), (two, 5, 1), (two, 1, 0)]:
        got_most, got = run(call, processors, threads, tmp_path)
        assert (got_most, got == alone) == (most, True), (processors, threads)
    if len(allowed) >= 3:
        got_most, got = run(call, allowed[:3], 2, tmp_path)
        assert (got_most, got == alone) == (1, True)


@pytest.mark.parametrize("threads, error, message", [
    (0, ValueError, r"^threads must be from 1 to 2147483647, not 0$"),
    (-1, ValueError, r"^threads must be from 1 to 2147483647, not -1$"),
    (2**31, ValueError, r"^threads must be from 1 to 2147483647, not 2147483648$"),
    (1.5, TypeError, r"^threads must be an integer, not float$"),
    (True, TypeError, r"^threads must be an integer, not bool$"),
])
def test_a_thread_count_that_is_no_positive_integer_is_refused(threads, error, message):
    x = np.arange(10.0)
    with pytest.raises(error, match=message):
        lagsf.lag_sums(x, threads=threads)
    with pytest.raises(error, match=message):
        lagsf.structure_functions(x, [2], 3, threads=threads)
    if HAS_FIT:
        with pytest.raises(error, match=message):
            lagsf.fit(lagsf.lag_sums(x), points=10, threads=threads)
