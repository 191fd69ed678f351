"""The program's table file, written from single-precision values in Python.

The real field of the program's list output: 15 characters, the fixed form with
seven significant digits for magnitudes from 0.1 to below 10**7, the exponent
form with eight otherwise, each rounded from the exact stored value with ties
to even. Python's own formatting of a float rounds from its exact binary value
with ties to even, so it gives the program's digits for any float32 value.
"""

import math

import numpy as np


def real_field(value: np.float32) -> str:
    v = float(value)  # exact: every float32 is a double
    if math.isnan(v):
        return " NaN" + " " * 11
    if math.isinf(v):
        return (" Infinity" if v > 0 else " -Infinity").ljust(15)
    if v == 0.0:
        return "  0.0000000E+00"
    sign = "-" if v < 0 else ""
    a = abs(v)
    if 0.1 <= a < 1e7:
        integer_digits = 0 if a < 1 else len(str(int(a)))
        decimals = 7 - integer_digits
        text = f"{a:.{decimals}f}" + ("." if decimals == 0 else "")
        return (sign + text).rjust(11) + " " * 4
    return (sign + f"{a:.7E}").rjust(15)


def table_bytes(ln_lag, ln_sum) -> bytes:
    """The table file for the two columns: one 30-character line and CR LF per lag."""
    lines = (real_field(a) + real_field(b) + "\r\n" for a, b in zip(ln_lag, ln_sum))
    return "".join(lines).encode("ascii")
