"""How often the third order's signed mean keeps one sign over lags 1 to 100,
taken about each lag's mean increment (lagfit --signed) and plainly (the
mean of (x[j+k] - x[j])**3, lagsf.structure_functions(..., signed=True)), on
walks of symmetric and of skewed steps. Fixed seeds 0 to SEEDS - 1.

    PYTHONPATH=build/default/python python3 tools/lagfit/study/signed_means.py
"""

import sys

import numpy as np

import lagsf

N, SEEDS, LAGS = 10_000, 40, 100


def steps(kind, rng):
    if kind == "gaussian":
        return rng.standard_normal(N - 1)
    return 1.0 - rng.exponential(1.0, N - 1)  # mean 0, skewness -2


def main():
    print("| steps | walks | one sign, centred (lagfit) | one sign, plain | "
          "negative, centred | median asymmetry, centred |")
    print("|---|---|---|---|---|---|")
    for kind in ("gaussian", "skewed"):
        centred = plain = negative = 0
        asymmetry = []
        for seed in range(SEEDS):
            x = np.concatenate([[0.0], np.cumsum(steps(kind, np.random.default_rng(seed)))])
            x = x.astype(np.float32)
            r = lagsf.fit(lagsf.lag_sums(x), series=x, orders=[2, 3], signed=True,
                          lags=(1, LAGS), resamples=10)
            third = r.signed_orders[0]
            centred += third.share == 1.0
            negative += third.share == 1.0 and third.sign < 0
            asymmetry.append(third.asymmetry)
            values, _ = lagsf.structure_functions(x.astype(np.float64), [3], LAGS, signed=True)
            plain += bool(np.all(values[0] > 0) or np.all(values[0] < 0))
        print(f"| {kind} | {SEEDS} | {centred / SEEDS:.0%} | {plain / SEEDS:.0%} | "
              f"{negative / SEEDS:.0%} | {np.median(asymmetry):+.3f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
