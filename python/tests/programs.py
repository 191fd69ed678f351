"""The one way the Python tests run the lagsf and lagfit programs, as a user does.

The programs are the build's, named by LAGSF_PROGRAM and LAGFIT_PROGRAM (CTest
sets both); a test that needs one that is not set is skipped.
"""

import json
import os
import subprocess
from typing import Any, Sequence

import pytest

LAGSF = os.environ.get("LAGSF_PROGRAM")
LAGFIT = os.environ.get("LAGFIT_PROGRAM")


def lagfit(*arguments: str, check: bool = True, timeout: float = 300) -> subprocess.CompletedProcess:
    """lagfit run with `arguments`, its output as text; with `check`, a failed
    run fails the test with lagfit's error stream."""
    if LAGFIT is None:
        pytest.skip("LAGFIT_PROGRAM is not set")
    done = subprocess.run([LAGFIT, *arguments], capture_output=True, text=True, timeout=timeout)
    if check:
        assert done.returncode == 0, done.stderr
    return done


def lagfit_json(*arguments: str) -> Any:
    """The JSON lagfit --json prints for `arguments`."""
    return json.loads(lagfit("--json", *arguments).stdout)


def lagsf(folder: Any, answers: Sequence[str], timeout: float = 120) -> subprocess.CompletedProcess:
    """lagsf run in `folder` with the dialogue's `answers` (the series file, the
    count, the table file) on standard input, as a user types them, in an
    environment without the program's own settings; its output as bytes."""
    if LAGSF is None:
        pytest.skip("LAGSF_PROGRAM is not set")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LAG_", "LAGT", "LAGSF_"))}
    env["LAG_DISABLE_STACK_TRACE"] = "1"
    text = "".join(f"{answer}\n" for answer in answers)
    return subprocess.run([LAGSF], input=text.encode(), cwd=folder, env=env, capture_output=True,
                          timeout=timeout)
